#pragma once
// Starts another program of the build (the installer, the folder-list tool)
// as a child process, with a bounded wait: a child that has not ended in time
// is killed, and the test learns that it timed out.
#include <windows.h>

#include <string>

namespace tarn_test {

// Full path of a program that lies next to the running test program.
inline std::string SiblingProgram(const char* fileName)
{
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    return path.substr(0, path.rfind('\\') + 1) + fileName;
}

// The limited token that Windows gives a standard user, to be closed by the
// caller; null when there is none. Wine's processes carry a full
// administrator token whose linked token is the limited one.
inline HANDLE LimitedUserToken()
{
    HANDLE own = nullptr;
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own))
        return nullptr;
    const BOOL got = GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size);
    CloseHandle(own);
    return got ? linked.LinkedToken : nullptr;
}

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess()
    {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
                TerminateProcess(process_, 0xDEAD);
            CloseHandle(process_);
        }
        if (thread_)
            CloseHandle(thread_);
        if (outRead_)
            CloseHandle(outRead_);
    }

    // Starts the command line. With captureOutput the child's standard output
    // and error go into a pipe that Wait() drains. With limitedToken the child
    // gets the token Windows gives a standard user: Wine's processes carry a
    // full administrator token whose linked token is the limited one.
    bool Start(const std::string& commandLine, bool captureOutput = false, const char* currentDir = nullptr,
               bool limitedToken = false)
    {
        HANDLE limited = limitedToken ? LimitedUserToken() : nullptr;
        if (limitedToken && !limited)
            return false;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        HANDLE outWrite = nullptr;
        if (captureOutput) {
            SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
            if (!CreatePipe(&outRead_, &outWrite, &sa, 0)) {
                if (limited)
                    CloseHandle(limited);
                return false;
            }
            SetHandleInformation(outRead_, HANDLE_FLAG_INHERIT, 0);
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdOutput = outWrite;
            si.hStdError = outWrite;
            si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
        std::string mutableLine = commandLine;
        PROCESS_INFORMATION pi = {};
        BOOL ok = limited ? CreateProcessAsUserA(limited, nullptr, &mutableLine[0], nullptr, nullptr, captureOutput, 0,
                                                 nullptr, currentDir, &si, &pi)
                          : CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, captureOutput, 0, nullptr,
                                           currentDir, &si, &pi);
        if (limited)
            CloseHandle(limited);
        if (outWrite)
            CloseHandle(outWrite);
        if (!ok)
            return false;
        if (thread_)
            CloseHandle(thread_);
        if (process_)
            CloseHandle(process_);
        thread_ = pi.hThread;
        process_ = pi.hProcess;
        processId_ = pi.dwProcessId;
        return true;
    }

    // Waits up to timeoutMs for the child to end; kills it on timeout.
    // Returns true when it ended by itself, with its exit code in *exitCode.
    bool Wait(DWORD timeoutMs, DWORD* exitCode)
    {
        DWORD start = GetTickCount();
        for (;;) {
            Drain();
            DWORD elapsed = GetTickCount() - start;
            DWORD wait = WaitForSingleObject(process_, elapsed >= timeoutMs ? 0 : (timeoutMs - elapsed < 50 ? timeoutMs - elapsed : 50));
            if (wait == WAIT_OBJECT_0)
                break;
            if (GetTickCount() - start >= timeoutMs) {
                TerminateProcess(process_, 0xDEAD);
                WaitForSingleObject(process_, 5000);
                Drain();
                return false;
            }
        }
        Drain();
        GetExitCodeProcess(process_, exitCode);
        return true;
    }

    bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    HANDLE handle() const { return process_; }
    // The child's first thread, which runs its WinMain and so its windows.
    HANDLE mainThread() const { return thread_; }
    DWORD id() const { return processId_; }
    // Everything the child wrote so far, with CRLF line ends folded to LF.
    const std::string& output() const { return output_; }

private:
    void Drain()
    {
        if (!outRead_)
            return;
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(outRead_, nullptr, 0, nullptr, &available, nullptr) || available == 0)
                return;
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(outRead_, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) || got == 0)
                return;
            for (DWORD i = 0; i < got; ++i)
                if (buffer[i] != '\r')
                    output_ += buffer[i];
        }
    }

    HANDLE process_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD processId_ = 0;
    HANDLE outRead_ = nullptr;
    std::string output_;
};

} // namespace tarn_test
