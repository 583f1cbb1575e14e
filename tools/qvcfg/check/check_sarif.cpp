/*
 * Builds the SARIF log as one string from the findings of all files. The rules come from the table
 * of check codes and the results from the findings; a result points to its rule by position, so
 * both sides depend on the same table order. The JSON is put together by hand, with quoting left
 * to JsonQuote and commas placed by the loops.
 */
#include "qvcfg/check/check_sarif.h"
#include "qvcfg/check/check_codes.h"
#include "qvcfg/edit/json_text.h"
#include "qvcfg/text/text_escape.h"

#include "version/qv_version.h"

#include <cstring>

namespace {

// A file's name as a URI reference: '/' separates folders, and every byte
// but the unreserved characters is percent-encoded, so that any name the
// file system allows gives a valid reference to it.
std::string FileUri(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::string uri;
    bool absolute = !path.empty() && path[0] == '/';
    bool drive = path.size() > 1 && path[1] == ':' &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (absolute)
        uri = "file://";
    else if (drive)
        uri = "file:///";
    for (size_t i = 0; i < path.size(); ++i) {
        // Without the unsigned type a byte such as 0xC3 could be negative, and the shift below
        // would index outside kHex. It gives "%C3".
        unsigned char c = static_cast<unsigned char>(path[i]);
        // Only the colon after a drive letter stays plain. Elsewhere it is encoded, so "ab:c"
        // cannot be read as a URI with the scheme "ab".
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/' || (drive && i == 1);
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Sets only the default level of a rule. The level of a result comes from its finding's kind.
bool IsErrorCode(const char* code) {
    return std::strcmp(code, "unreadable") == 0 || std::strcmp(code, "not-settings-file") == 0;
}

size_t RuleIndex(const std::string& code) {
    // The position counts only because Rules() writes the same table in the same order; sorting or
    // filtering one of them alone would attach results to wrong rules.
    for (size_t i = 0; i < kCheckCodeCount; ++i)
        if (code == kCheckCodes[i].code)
            return i;
    return 0;
}

std::string Rules() {
    std::string out;
    for (size_t i = 0; i < kCheckCodeCount; ++i) {
        const CheckCode& c = kCheckCodes[i];
        // The comma goes before each entry but the first, since JSON allows none after the last.
        out += std::string(i ? ",\n" : "") + "          {\"id\": " + JsonQuote(c.code) +
               ", \"shortDescription\": {\"text\": " + JsonQuote(c.summary) +
               "}, \"defaultConfiguration\": {\"level\": \"" + (IsErrorCode(c.code) ? "error" : "warning") + "\"}}";
    }
    return out;
}

std::string Result(const CheckFinding& f) {
    std::string region;
    // SARIF counts lines and columns from 1, so 0 means unknown here. A finding about the whole
    // file gets no region, and a column is given only together with a line.
    if (f.line > 0) {
        region = ", \"region\": {\"startLine\": " + std::to_string(f.line);
        if (f.column > 0)
            region += ", \"startColumn\": " + std::to_string(f.column);
        region += "}";
    }
    return "        {\"ruleId\": " + JsonQuote(f.code) + ", \"ruleIndex\": " + std::to_string(RuleIndex(f.code)) +
           ", \"level\": \"" + (f.kind == FindingKind::Error ? "error" : "warning") +
           "\", \"message\": {\"text\": " + JsonQuote(EscapeBytes(f.message)) +
           "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " + JsonQuote(FileUri(f.file)) +
           "}" + region + "}}]}";
}

} // namespace

std::string SarifLog(const std::vector<CheckedFile>& files, const std::set<std::string>& ignored) {
    std::string results;
    bool failed = false;
    for (const CheckedFile& file : files) {
        for (const CheckFinding& f : file.findings) {
            // The same filter as in ReportCheckRun, so the log and the exit code agree: an error
            // stays even when its code is ignored, and it makes the invocation unsuccessful.
            if (f.kind != FindingKind::Error && ignored.count(f.code))
                continue;
            failed = failed || f.kind == FindingKind::Error;
            results += std::string(results.empty() ? "" : ",\n") + Result(f);
        }
    }
    // QV_MODULE_VERSION_TEXT must be a string literal, as it is joined to its neighbors at compile
    // time. The columnKind has to match how columns are counted: ColumnOf in the settings checker
    // counts characters, not bytes.
    return "{\n"
           "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
           "  \"version\": \"2.1.0\",\n"
           "  \"runs\": [\n"
           "    {\n"
           "      \"tool\": {\"driver\": {\"name\": \"qvcfg\", \"version\": \"" QV_MODULE_VERSION_TEXT "\",\n"
           "        \"rules\": [\n" +
           Rules() +
           "\n        ]}},\n"
           "      \"invocations\": [{\"executionSuccessful\": " +
           (failed ? "false" : "true") +
           "}],\n"
           "      \"columnKind\": \"unicodeCodePoints\",\n"
           "      \"results\": [\n" +
           results + (results.empty() ? "" : "\n") +
           "      ]\n"
           "    }\n"
           "  ]\n"
           "}\n";
}
