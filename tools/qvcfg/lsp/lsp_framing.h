// The protocol's framing: each message is a header of "Name: value" lines
// ending in a blank line, whose Content-Length gives the size in bytes of the
// JSON body that follows. The reader never trusts a peer: a header without
// a length, a length that is not a number or is larger than kMaxMessageBytes,
// or a header that never ends are each reported as a bad frame, and the
// reader goes on with the next header, so one bad message never stops the
// server nor leaves it waiting for bytes that will not come.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Larger messages are read past and answered with an error: no editor
// sends a settings file of this size, and the server must not hold one.
constexpr size_t kMaxMessageBytes = 16u << 20;
// A header longer than this is not a header.
constexpr size_t kMaxHeaderBytes = 8192;

// Where the bytes come from: standard input, or memory for the fuzzer and
// the benchmark.
class LspByteSource {
public:
    virtual ~LspByteSource() = default;
    // The next byte, or -1 at the end of the input.
    virtual int Get() = 0;
    // Up to n bytes into buffer (fewer only at the end of the input).
    virtual size_t Read(char* buffer, size_t n) = 0;
};

class LspFileSource : public LspByteSource {
public:
    explicit LspFileSource(std::FILE* file) : file_(file) {}
    int Get() override { return std::getc(file_); }
    size_t Read(char* buffer, size_t n) override { return std::fread(buffer, 1, n, file_); }

private:
    std::FILE* file_;
};

class LspMemorySource : public LspByteSource {
public:
    LspMemorySource(const char* data, size_t size) : data_(data), size_(size) {}
    int Get() override { return at_ < size_ ? static_cast<unsigned char>(data_[at_++]) : -1; }
    size_t Read(char* buffer, size_t n) override;

private:
    const char* data_;
    size_t size_;
    size_t at_ = 0;
};

enum class FrameStatus {
    Message, // body holds a whole message
    Bad,     // problem says what was wrong; the reader has moved past it
    End,     // the input ended
};

// JSON-RPC's error codes for what the framing finds wrong.
constexpr int kParseError = -32700;     // not a message that can be read
constexpr int kInvalidRequest = -32600; // a message the server will not take

struct LspFrame {
    FrameStatus status = FrameStatus::End;
    std::string body;
    std::string problem;
    int errorCode = kParseError; // for a Bad frame
};

LspFrame ReadLspFrame(LspByteSource* source);

// A body with its header, ready to write.
std::string FrameLspMessage(const std::string& body);
