#include <qorv/error.h>
#include <standin/files.h>

namespace {

struct LastError {
    int code = 0;
    char file[128] = "";
    int line = 0;
};

thread_local LastError lastError;

}  // namespace

int BRIKCErrGet() {
    return lastError.code;
}

const char* BRIKCErrorGetFile() {
    return lastError.file;
}

int BRIKCErrorGetLine() {
    return lastError.line;
}

void BRIKCErrSetEx(int code, const char* file, int line) {
    lastError.code = code;
    standin::copyOut(file, lastError.file, sizeof lastError.file);
    lastError.line = line;
}
