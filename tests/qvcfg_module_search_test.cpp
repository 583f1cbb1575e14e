// Where qvcfg looks for its module when none is named: beside its own
// executable (or in ../lib), found through the kernel or, without /proc,
// through the absolute path it was started by; never the working folder.
#include "support/process_runner.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#if !defined(_WIN32)
// Without /proc the sanitizers' runtimes write warnings of their own to
// standard error, and LeakSanitizer fails the exit code (it reads its
// options from /proc as well): there the output alone tells.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kExitCodeNeedsProc = true;
#else
constexpr bool kExitCodeNeedsProc = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kErrorsNeedProc = true;
#else
constexpr bool kErrorsNeedProc = false;
#endif

struct SearchCase {
    const char* what;
    bool hideProc;
    bool absoluteProgram; // started as /.../bin/qvcfg, else as bin/qvcfg
    bool moduleBeside;    // a module in bin/ (the working folder always has one)
    int exitCode;
    const char* errorStart; // expected start of standard error ("" for none)
};

const SearchCase kSearchCases[] = {
    {"with /proc, beside", false, false, true, 0, ""},
    {"with /proc, nothing beside", false, false, false, 2, "qvcfg: cannot load the module /"},
    {"no /proc, started by an absolute path", true, true, true, 0, ""},
    {"no /proc, started by a relative path", true, false, true, 2,
     "qvcfg: cannot load the module: the folder qvcfg runs from is unknown"},
    {"no /proc, relative, nothing beside", true, false, false, 2,
     "qvcfg: cannot load the module: the folder qvcfg runs from is unknown"},
};

TEST(QvcfgModuleSearch, NeverTheWorkingFolder) {
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string work = fs::absolute(folder.Path("work")).string();
        fs::create_directories(work + "/bin");
        fs::copy_file(QV_TEST_QVCFG, work + "/bin/qvcfg");
        // A copy in the working folder: loading it would be the fault.
        fs::copy_file(QV_TEST_MODULE, work + "/qv_config_avc_mfx.so");
        if (c.moduleBeside)
            fs::copy_file(QV_TEST_MODULE, work + "/bin/qv_config_avc_mfx.so");
        const std::string program = c.absoluteProgram ? work + "/bin/qvcfg" : "bin/qvcfg";
        std::vector<std::string> arguments;
        if (c.hideProc) // a private copy of the mounts with an empty /proc
            arguments = {"-m", "/bin/sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" info", program};
        ProcessResult result = c.hideProc ? RunProcess("/usr/bin/unshare", arguments, work)
                                          : RunProcess(program, {"info"}, work);
        if (!(c.hideProc && kExitCodeNeedsProc)) {
            EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        }
        if (c.hideProc && kErrorsNeedProc) {
            EXPECT_NE(result.err.find(c.errorStart), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err.rfind(c.errorStart, 0), 0u) << result.err;
        }
        if (c.exitCode == 0) {
            EXPECT_NE(result.out.find("module       " + work + "/bin/qv_config_avc_mfx.so\n"), std::string::npos)
                << result.out;
        }
    }
}
#endif

} // namespace
