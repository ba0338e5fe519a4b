#include "platform/thread.h"

#include <pthread.h>

namespace platform {

struct Thread::State {
    pthread_t thread{};
    bool running = false;
    bool started = false;
};

struct ThreadLauncher {
    static void* Run(void* parameter) {
        Thread* self = static_cast<Thread*>(parameter);
        self->exitCode_ = self->Body();
        return nullptr;
    }
};

Thread::Thread() : state_(std::make_unique<State>()) {}

Thread::~Thread() {
    Wait();
}

bool Thread::Start() {
    if (state_->started) return false;
    if (pthread_create(&state_->thread, nullptr, &ThreadLauncher::Run, this) != 0) return false;
    state_->running = true;
    state_->started = true;
    return true;
}

bool Thread::Wait() {
    if (!state_->running) return true;
    if (pthread_join(state_->thread, nullptr) != 0) return false;
    state_->running = false;
    return true;
}

}  // namespace platform
