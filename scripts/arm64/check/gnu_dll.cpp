// A GNU-ABI DLL on libc++: throws std::runtime_error to its caller, running a destructor on the way out,
// and hands a value to a std::thread under a std::mutex and a std::condition_variable.
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {
int unwound = 0;
struct counted {
    ~counted() { ++unwound; }
};
} // namespace

extern "C" __attribute__((dllexport)) void check_throw(int code) {
    counted guard;
    throw std::runtime_error("code " + std::to_string(code));
}

extern "C" __attribute__((dllexport)) int check_unwound() {
    return unwound;
}

extern "C" __attribute__((dllexport)) int check_thread(int value) {
    std::mutex lock;
    std::condition_variable changed;
    int result = 0;
    std::thread worker([&] {
        std::lock_guard<std::mutex> guard(lock);
        result = value * 2;
        changed.notify_one();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return result != 0; });
    }
    worker.join();
    return result;
}
