// The codes of check's findings: stable, short, and documented in the
// README, so that scripts and --ignore can rely on them. A new rule adds
// its code here.
#pragma once

#include <cstddef>

struct CheckCode {
    const char* code;
    const char* summary;
};

extern const CheckCode kCheckCodes[];
extern const size_t kCheckCodeCount;

// Whether code is one of kCheckCodes.
bool IsCheckCode(const char* code);
