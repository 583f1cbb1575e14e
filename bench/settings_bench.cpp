// Load and save of settings files: the module against the limit (just
// reading, or durably writing, the same bytes), against two INI libraries,
// and with files that grow by 1,000 to 100,000 lines in other sections.
// Prints the figures with their ratios and whether each target is met.
#include "bench_files.h"
#include "heap_counter.h"
#include "peers.h"

#include "qv_config_avc_mfx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The function is looked up through the module's export on each call, so the timed loops that call
// Load() or Save() include that lookup.
QvLoadSettingsFileFn Load() {
    return reinterpret_cast<QvLoadSettingsFileFn>(ZODIzeConfigGetAPIExt(QV_FUNCTION_LOAD_SETTINGS));
}
QvSaveSettingsFileFn Save() {
    return reinterpret_cast<QvSaveSettingsFileFn>(ZODIzeConfigGetAPIExt(QV_FUNCTION_SAVE_SETTINGS));
}

// Collects the real time per iteration of every run, in microseconds.
class Collector : public benchmark::ConsoleReporter {
public:
    // Keyed by the name given to Register. The report in main reads its figures from here, so the
    // names there must match the registered ones exactly.
    std::map<std::string, double> micros;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            // UseRealTime makes the library append a suffix: "load (module)/real_time" is stored
            // as "load (module)". Without the suffix, find returns npos and the whole name is
            // kept.
            name = name.substr(0, name.find("/real_time"));
            micros[name] = run.GetAdjustedRealTime(); // in the run's unit: microseconds
        }
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
};

// The body is copied into the registered benchmark and runs only later, in RunSpecifiedBenchmarks,
// so whatever it captures by reference must live until then.
void Register(const std::string& name, std::function<void(benchmark::State&)> body) {
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

struct Growth {
    size_t extra;
    BenchFile file;
};

const char* Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// Peak heap of one call, beyond what was in use before it.
size_t PeakOf(const std::function<void()>& call) {
    // The reset has to come directly before the call. The function object already exists by then,
    // so its own storage belongs to the baseline and not to the result.
    HeapCounterReset();
    call();
    return HeapCounterPeak();
}

} // namespace

// Works in stages: write the files, register the benchmarks, run them, then measure peak heap and
// print the ratios. Command-line options of the benchmark library are taken out first.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    // Each kind of save gets its own copy, because a save rewrites its file. The loads and the
    // read limit share job.cfg, which stays as generated.
    BenchFile job = MakeJobFile("job.cfg", 0);
    BenchFile jobSave = MakeJobFile("job-save.cfg", 0);
    BenchFile jobLimit = MakeJobFile("job-limit.cfg", 0);
    BenchFile jobPeer = MakeJobFile("job-simpleini.cfg", 0);
    EncoderSettings record{};
    // The record is filled from the job before anything is saved, and all the timed saves write
    // these same values.
    Load()(&record, job.path.c_str());
    Save()(&record, jobSave.path.c_str());
    std::string saved;
    ReadWholeFile(jobSave.path, &saved); // what a save writes: the limit writes the same bytes

    Register("read limit", [&](benchmark::State& s) {
        // The buffer lives outside the loop, so after the first iteration it already has the
        // file's size and the limit is not charged for growing it.
        std::string bytes;
        for (auto _ : s)
            benchmark::DoNotOptimize(ReadWholeFile(job.path, &bytes));
    });
    Register("load (module)", [&](benchmark::State& s) {
        EncoderSettings r{};
        for (auto _ : s)
            benchmark::DoNotOptimize(Load()(&r, job.path.c_str()));
    });
    Register("load (inih)", [&](benchmark::State& s) {
        EncoderSettings r{};
        for (auto _ : s)
            benchmark::DoNotOptimize(InihLoad(job.path, &r));
    });
    Register("load (SimpleIni)", [&](benchmark::State& s) {
        EncoderSettings r{};
        for (auto _ : s)
            benchmark::DoNotOptimize(SimpleIniLoad(job.path, &r));
    });
    Register("durable write limit", [&](benchmark::State& s) {
        // The target is replaced by identical bytes in each iteration, so the work stays the same
        // from one to the next.
        for (auto _ : s)
            benchmark::DoNotOptimize(WriteDurably(jobLimit.path, saved));
    });
    Register("save (module)", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(Save()(&record, jobSave.path.c_str()));
    });
    Register("save (SimpleIni)", [&](benchmark::State& s) {
        // This includes parsing the file again, since SimpleIniSave loads it before setting the
        // values.
        for (auto _ : s)
            benchmark::DoNotOptimize(SimpleIniSave(jobPeer.path, &record));
    });
    // A file with a second hard link is rewritten in place (through a
    // flushed sibling); a save in a folder of 10,000 other files pays for
    // looking for what an interrupted save of the file left.
    BenchFile jobLinked = MakeJobFile("job-linked.cfg", 0);
    // A second name in the same folder raises the file's link count to two.
    link(jobLinked.path.c_str(), (BenchFolder() + "/job-linked-too.cfg").c_str());
    Register("save (module, in place)", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(Save()(&record, jobLinked.path.c_str()));
    });
    std::string crowd = BenchFolder() + "/crowd";
    mkdir(crowd.c_str(), 0777);
    // The folder is filled before its benchmark is registered, so creating these files is not part
    // of the timing.
    for (int i = 0; i < 10000; ++i)
        std::ofstream(crowd + "/preset-" + std::to_string(i) + ".cfg") << "x";
    std::string crowdJob = crowd + "/job.cfg";
    std::ofstream(crowdJob, std::ios::binary) << job.bytes;
    Register("save (module, folder of 10,000 files)", [&](benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(Save()(&record, crowdJob.c_str()));
    });

    std::vector<Growth> growth;
    // The sizes run in ascending order, and the memory report depends on the largest being last.
    for (size_t extra : {1000u, 10000u, 100000u})
        growth.push_back({extra, MakeJobFile("grow-" + std::to_string(extra) + ".cfg", extra)});
    std::vector<std::string> grownSaves; // what a save writes over each grown file
    // The module saves once over a separate copy, and the result is read back as the bytes for the
    // write limit. The file that the timed loads will read is still in its generated form.
    for (const Growth& g : growth) {
        BenchFile copy = MakeJobFile("grow-limit-" + std::to_string(g.extra) + ".cfg", g.extra);
        Save()(&record, copy.path.c_str());
        std::string bytes;
        ReadWholeFile(copy.path, &bytes);
        grownSaves.push_back(bytes);
    }
    for (size_t i = 0; i < growth.size(); ++i) {
        const Growth& g = growth[i];
        std::string suffix = " +" + std::to_string(g.extra) + " lines";
        const std::string path = g.file.path;
        const std::string limitPath = BenchFolder() + "/grow-limit-" + std::to_string(g.extra) + ".cfg";
        // A pointer is enough because grownSaves is complete by now. Adding to it later could move
        // its strings and leave the registered benchmarks with dangling pointers.
        const std::string* newBytes = &grownSaves[i];
        // The path is captured by value, since this loop's variables are gone when the benchmarks
        // run.
        Register("read limit" + suffix, [path](benchmark::State& s) {
            std::string bytes;
            for (auto _ : s)
                benchmark::DoNotOptimize(ReadWholeFile(path, &bytes));
        });
        Register("durable write limit" + suffix, [limitPath, newBytes](benchmark::State& s) {
            for (auto _ : s)
                benchmark::DoNotOptimize(WriteDurably(limitPath, *newBytes));
        });
        // Registered ahead of the save on the same path. Benchmarks run in registration order by
        // default, so the load is timed on the generated file, before a save has rewritten it.
        Register("load" + suffix, [&record, path](benchmark::State& s) {
            EncoderSettings r = record;
            for (auto _ : s)
                benchmark::DoNotOptimize(Load()(&r, path.c_str()));
        });
        Register("save" + suffix, [&record, path](benchmark::State& s) {
            for (auto _ : s)
                benchmark::DoNotOptimize(Save()(&record, path.c_str()));
        });
    }

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto& t = collector.micros;
    // This is the last benchmark registered, and its figure is needed for the closing targets.
    if (!t.count("save +100000 lines"))
        return 0; // a filter ran only some of the benchmarks

    // Peak heap of one load and one save of each file.
    struct Memory {
        std::string name;
        size_t lines, bytes, load, save;
    };
    std::vector<Memory> memory;
    // The bytes a save reads: the file as the timed saves left it (saved
    // once, its lines are aligned and longer than the generated ones).
    auto bytesOf = [](const std::string& path) {
        std::string bytes;
        return ReadWholeFile(path, &bytes);
    };
    // Values in braces are evaluated from left to right, so the file's size is taken before the
    // measured save writes to it. The record of the load is on the stack and adds nothing to the
    // heap figure.
    memory.push_back({"job", job.lines, bytesOf(jobSave.path),
                      PeakOf([&] { EncoderSettings r{}; Load()(&r, job.path.c_str()); }),
                      PeakOf([&] { Save()(&record, jobSave.path.c_str()); })});
    // The line count is that of the generated file, while the byte count is read from the file as
    // it is on disk now.
    for (const Growth& g : growth)
        memory.push_back({"+" + std::to_string(g.extra) + " lines", g.file.lines, bytesOf(g.file.path),
                          PeakOf([&] { EncoderSettings r{}; Load()(&r, g.file.path.c_str()); }),
                          PeakOf([&] { Save()(&record, g.file.path.c_str()); })});

    double load = t["load (module)"], readLimit = t["read limit"];
    double save = t["save (module)"], writeLimit = t["durable write limit"];
    std::printf("\nThe job: %s, %zu bytes, %zu lines\n", QV_BENCH_EXAMPLE, job.bytes.size(), job.lines);
    std::printf("  %-22s %10s  %s\n", "", "time (us)", "ratio");
    std::printf("  %-22s %10.2f\n", "read limit", readLimit);
    // With a read limit of 10 us, a load of 25 us prints 2.50x, which meets the target of 3x but
    // not the stretch of 2x.
    std::printf("  %-22s %10.2f  %.2fx the limit (target <= 3x: %s; stretch <= 2x: %s)\n", "load (module)", load,
                load / readLimit, Verdict(load <= 3 * readLimit), Verdict(load <= 2 * readLimit));
    for (const char* peer : {"load (inih)", "load (SimpleIni)"})
        std::printf("  %-22s %10.2f  %.2fx the module (target: module faster, %s)\n", peer, t[peer], t[peer] / load,
                    Verdict(load < t[peer]));
    std::printf("  %-22s %10.2f\n", "durable write limit", writeLimit);
    // The save is held to the time of writing the same bytes durably, so the margin of 0.2x has to
    // cover reading the old file and building the new text.
    std::printf("  %-22s %10.2f  %.2fx the limit (target <= 1.2x: %s)\n", "save (module)", save, save / writeLimit,
                Verdict(save <= 1.2 * writeLimit));
    std::printf("  %-22s %10.2f  %.2fx the module (target: module faster, %s)\n", "save (SimpleIni)",
                t["save (SimpleIni)"], t["save (SimpleIni)"] / save, Verdict(save < t["save (SimpleIni)"]));

    std::printf("\nGrowth: the job plus lines in other sections\n");
    std::printf("  %-8s %8s %10s %10s %8s %7s %10s %10s %8s %7s\n", "file", "lines", "read (us)", "load (us)",
                "ns/line", "ratio", "write (us)", "save (us)", "ns/line", "ratio");
    // Filled in by the +100000 row of the loop and judged after the table.
    double loadRatio100k = 0, saveRatio100k = 0;
    for (const Growth& g : growth) {
        std::string suffix = " +" + std::to_string(g.extra) + " lines";
        double r = t["read limit" + suffix], w = t["durable write limit" + suffix];
        double l = t["load" + suffix], sv = t["save" + suffix];
        double lines = static_cast<double>(g.file.lines);
        // Microseconds times 1,000 over the line count gives nanoseconds per line: 2,000 us for
        // 100,000 lines is 20 ns. The count includes the example's own lines.
        std::printf("  %-8s %8zu %10.1f %10.1f %8.1f %6.2fx %10.1f %10.1f %8.1f %6.2fx\n",
                    ("+" + std::to_string(g.extra)).c_str(), g.file.lines, r, l, l * 1000 / lines, l / r, w, sv,
                    sv * 1000 / lines, sv / w);
        if (g.extra == 100000) {
            loadRatio100k = l / r;
            saveRatio100k = sv / w;
        }
    }
    std::printf("  load at +100,000 lines: %.2fx its read limit (target <= 2x: %s)\n", loadRatio100k,
                Verdict(loadRatio100k <= 2));
    std::printf("  save at +100,000 lines: %.2fx its durable write limit (target <= 1.5x: %s)\n", saveRatio100k,
                Verdict(saveRatio100k <= 1.5));

    std::printf("\nPeak heap of one call\n");
    std::printf("  %-16s %8s %10s %12s %10s %12s %10s\n", "file", "lines", "bytes", "load (B)", "B/line", "save (B)",
                "B/line");
    // Bytes per line fall as files grow if a call's heap is mostly constant, and level off if it
    // grows with the file.
    for (const Memory& m : memory)
        std::printf("  %-16s %8zu %10zu %12zu %10.0f %12zu %10.0f\n", m.name.c_str(), m.lines, m.bytes, m.load,
                    static_cast<double>(m.load) / static_cast<double>(m.lines), m.save,
                    static_cast<double>(m.save) / static_cast<double>(m.lines));
    // A save may hold the old file's bytes once, plus blocks of constant size.
    const Memory& largest = memory.back();
    // The last entry is the +100,000 file, as growth was walked in ascending order. For a file of
    // 4,000,000 bytes the peak may reach 4,524,288.
    std::printf("  save at +100,000 lines: peak heap %.2fx the file's bytes (target: one copy plus a constant, "
                "<= bytes + 512 KiB: %s)\n",
                static_cast<double>(largest.save) / static_cast<double>(largest.bytes),
                Verdict(largest.save <= largest.bytes + 512 * 1024));
    benchmark::Shutdown();
    return 0;
}
