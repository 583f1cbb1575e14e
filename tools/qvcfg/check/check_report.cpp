/*
 * Turns the findings of a run into output and an exit code. One pass over the files drops ignored
 * codes, counts what remains and formats each record for the chosen format, collecting text in a
 * buffer that is written out whenever it grows large. Errors take a second path to standard error,
 * which quiet does not silence. SARIF is the exception to the record-by-record way: its log is
 * built from all files after the pass.
 */
#include "qvcfg/check/check_report.h"
#include "qvcfg/check/check_sarif.h"
#include "qvcfg/edit/json_text.h"
#include "qvcfg/text/text_escape.h"

#include <cstdio>

namespace {

const char kBold[] = "\033[1m";
const char kRed[] = "\033[31m";
const char kYellow[] = "\033[33m";
const char kCyan[] = "\033[36m";
const char kReset[] = "\033[0m";

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TextRecord(const CheckFinding& f, bool color) {
    std::string where = EscapeControls(f.file) + (f.line > 0 ? ":" + std::to_string(f.line) : std::string()) + ":";
    std::string code = f.code + ":";
    if (color) {
        where = kBold + where + kReset;
        code = (f.kind == FindingKind::Error ? kRed : f.kind == FindingKind::Stream ? kCyan : kYellow) + code + kReset;
    }
    return where + " " + code + " " + EscapeBytes(f.message) + "\n";
}

const char* KindName(FindingKind kind) {
    switch (kind) {
    case FindingKind::Error:
        return "error";
    case FindingKind::Stream:
        return "stream";
    case FindingKind::Finding:
        break;
    }
    return "finding";
}

// One object on one line, as JSON Lines needs. The code goes in without quoting, so codes must not
// hold a quote or backslash; a finding without a line gets null.
std::string JsonRecord(const CheckFinding& f) {
    return "{\"file\": " + JsonFileName(f.file) + ", \"line\": " +
           (f.line > 0 ? std::to_string(f.line) : "null") + ", \"code\": \"" + f.code +
           "\", \"message\": " + JsonQuote(EscapeBytes(f.message)) + ", \"kind\": \"" + KindName(f.kind) + "\"}\n";
}

// Workflow commands: values escape '%', CR and LF, properties also ':' and ','.
std::string GithubEscape(const std::string& text, bool property) {
    // A single pass, so the '%' of an escape is not escaped again: the property "5%:" becomes
    // "5%25%3A".
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (property && c == ':')
            out += "%3A";
        else if (property && c == ',')
            out += "%2C";
        else
            out += c;
    }
    return out;
}

std::string GithubRecord(const CheckFinding& f) {
    // Stream findings and ordinary ones both become warnings; this format does not tell them
    // apart.
    std::string out = f.kind == FindingKind::Error ? "::error " : "::warning ";
    out += "file=" + GithubEscape(EscapeControls(f.file), true);
    if (f.line > 0)
        out += ",line=" + std::to_string(f.line);
    out += ",title=" + GithubEscape(f.code, true) + "::" + GithubEscape(EscapeBytes(f.message), false) + "\n";
    return out;
}

std::string Record(const CheckFinding& f, const ReportOptions& options) {
    switch (options.format) {
    case ReportFormat::Json:
        return JsonRecord(f);
    case ReportFormat::Sarif: // one log for the run, written at its end
        // Keeps the buffer empty during the pass, so nothing comes before the log.
        return "";
    case ReportFormat::Github:
        return GithubRecord(f);
    case ReportFormat::Text:
        break;
    }
    return TextRecord(f, options.color);
}

} // namespace

int ReportCheckRun(const std::vector<CheckedFile>& files, const ReportOptions& options) {
    size_t findings = 0, filesWithFindings = 0, failedFiles = 0;
    std::string out;
    for (const CheckedFile& file : files) {
        bool found = false, failed = false;
        for (const CheckFinding& f : file.findings) {
            // Tested before the ignored codes, so --ignore cannot hide a file that could not be
            // checked. Errors do not count as findings.
            if (f.kind == FindingKind::Error) {
                failed = true;
                std::fprintf(stderr, "qvcfg: %s: %s\n", EscapeControls(f.file).c_str(), EscapeBytes(f.message).c_str());
            } else if (options.ignored.count(f.code)) {
                continue;
            } else {
                found = true;
                ++findings;
            }
            // In text format an error already has its line on standard error; the other formats
            // carry it in their output too, for the program reading them.
            if (!options.quiet && (f.kind != FindingKind::Error || options.format != ReportFormat::Text))
                out += Record(f, options);
        }
        // Adds 0 or 1 per file. A file with both findings and an error counts in both totals.
        filesWithFindings += found;
        failedFiles += failed;
        // Keep memory flat over long runs: print as we go.
        if (out.size() > 65536) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    if (options.format == ReportFormat::Sarif && !options.quiet)
        out += SarifLog(files, options.ignored);
    // One unreadable file alone gives no summary, while a run over no files says "0 findings in 0
    // of 0 files".
    bool summary = findings || files.size() != 1 || options.fixed > 0;
    bool structured = options.format == ReportFormat::Json || options.format == ReportFormat::Sarif;
    // A plain text line would break output that a program parses as JSON.
    if (!options.quiet && summary && !structured) {
        out += Plural(findings, "finding", "findings") + " in " + std::to_string(filesWithFindings) + " of " +
               Plural(files.size(), "file", "files");
        if (failedFiles)
            out += "; " + Plural(failedFiles, "file", "files") + " could not be checked";
        // Zero is said as well, since -1 is what means that --fix was not in use.
        if (options.fixed >= 0)
            out += "; " + std::to_string(options.fixed) + " fixed";
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A failed file outweighs findings: one of each gives 2. Quiet does not change the result.
    return failedFiles ? 2 : findings ? 1 : 0;
}
