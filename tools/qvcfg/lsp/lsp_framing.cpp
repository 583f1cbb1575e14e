#include "qvcfg/lsp/lsp_framing.h"

#include <cstring>

size_t LspMemorySource::Read(char* buffer, size_t n) {
    size_t count = n < size_ - at_ ? n : size_ - at_;
    std::memcpy(buffer, data_ + at_, count);
    at_ += count;
    return count;
}

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of the last "Content-Length:" in the header (names ignore case,
// as the protocol's header fields do), or npos when there is none. The last
// one counts, so that the body of a message whose header had no length,
// read as part of the next header, does not hide that header's length.
size_t FindContentLength(const std::string& header) {
    static const char kName[] = "content-length:";
    const size_t nameLength = sizeof kName - 1;
    size_t found = std::string::npos;
    for (size_t i = 0; i + nameLength <= header.size(); ++i) {
        size_t k = 0;
        while (k < nameLength && Lower(header[i + k]) == kName[k])
            ++k;
        if (k == nameLength)
            found = i + nameLength;
    }
    return found;
}

// Reads the decimal length at header[at...], blanks around it allowed, up
// to the line end. False when it is not wholly a number or is too large to
// be any message.
bool ReadLength(const std::string& header, size_t at, unsigned long long* length) {
    while (at < header.size() && (header[at] == ' ' || header[at] == '\t'))
        ++at;
    size_t digits = 0;
    *length = 0;
    while (at < header.size() && header[at] >= '0' && header[at] <= '9') {
        if (*length > (1ull << 40))
            return false;
        *length = *length * 10 + static_cast<unsigned>(header[at++] - '0');
        ++digits;
    }
    while (at < header.size() && (header[at] == ' ' || header[at] == '\t'))
        ++at;
    return digits > 0 && (at == header.size() || header[at] == '\r' || header[at] == '\n');
}

// Reads past count bytes of a body that is not kept. False when the input
// ends first.
bool SkipBytes(LspByteSource* source, unsigned long long count) {
    char buffer[65536];
    while (count > 0) {
        size_t want = count < sizeof buffer ? static_cast<size_t>(count) : sizeof buffer;
        size_t got = source->Read(buffer, want);
        if (got == 0)
            return false;
        count -= got;
    }
    return true;
}

} // namespace

LspFrame ReadLspFrame(LspByteSource* source) {
    LspFrame frame;
    // The header runs to a blank line: CR LF CR LF, or bare LF LF from a
    // lenient peer.
    std::string header;
    bool tooLong = false;
    for (;;) {
        int c = source->Get();
        if (c < 0) {
            frame.status = FrameStatus::End;
            return frame;
        }
        if (header.empty() && (c == '\r' || c == '\n'))
            continue; // blank lines between messages
        if (header.size() < kMaxHeaderBytes)
            header += static_cast<char>(c);
        else
            tooLong = true;
        size_t n = header.size();
        if (c == '\n' && ((n >= 2 && header[n - 2] == '\n') || (n >= 4 && header.compare(n - 4, 4, "\r\n\r\n") == 0)))
            break;
    }
    frame.status = FrameStatus::Bad;
    if (tooLong) {
        frame.problem = "message header longer than " + std::to_string(kMaxHeaderBytes) + " bytes";
        return frame;
    }
    size_t at = FindContentLength(header);
    unsigned long long length = 0;
    if (at == std::string::npos) {
        frame.problem = "message header without Content-Length";
        return frame;
    }
    if (!ReadLength(header, at, &length)) {
        frame.problem = "Content-Length is not a byte count";
        return frame;
    }
    if (length > kMaxMessageBytes) {
        frame.problem = "message of " + std::to_string(length) + " bytes is larger than the " +
                        std::to_string(kMaxMessageBytes) + " bytes the server reads";
        frame.errorCode = kInvalidRequest;
        if (!SkipBytes(source, length))
            frame.status = FrameStatus::End;
        return frame;
    }
    frame.body.resize(static_cast<size_t>(length));
    size_t got = 0;
    while (got < frame.body.size()) {
        size_t n = source->Read(&frame.body[got], frame.body.size() - got);
        if (n == 0) {
            frame.status = FrameStatus::End; // a message cut short by the end of the input
            frame.body.clear();
            return frame;
        }
        got += n;
    }
    frame.status = FrameStatus::Message;
    return frame;
}

std::string FrameLspMessage(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
