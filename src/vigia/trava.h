// A lock with a poisoned mark. The mark is raised when a holder is unwound by an
// exception that began after it took the lock, and it is never cleared: the value
// behind the lock may have been left half-written, so every later holder can tell.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

template <class T>
class Trava {
public:
    // Holds the lock for as long as it lives; gives the value whether or not the lock
    // is poisoned, and says which.
    class Guarda {
    public:
        explicit Guarda(Trava& trava) : trava_(&trava) {
            trava_->mutex_.lock();
            excecoes_ao_travar_ = std::uncaught_exceptions();
        }
        ~Guarda() {
            // More exceptions in flight than when the lock was taken: this holder is
            // being unwound by a failure that began while it held the lock.
            if (std::uncaught_exceptions() > excecoes_ao_travar_) {
                trava_->envenenada_.store(true, std::memory_order_relaxed);
            }
            trava_->mutex_.unlock();
        }
        Guarda(const Guarda&) = delete;
        Guarda& operator=(const Guarda&) = delete;
        Guarda(Guarda&&) = delete;
        Guarda& operator=(Guarda&&) = delete;

        [[nodiscard]] bool envenenada() const { return trava_->envenenada_.load(std::memory_order_relaxed); }
        [[nodiscard]] T& operator*() const { return trava_->valor_; }
        [[nodiscard]] T* operator->() const { return &trava_->valor_; }

    private:
        Trava* trava_;
        int excecoes_ao_travar_ = 0;
    };

    Trava() = default;
    explicit Trava(T valor) : valor_(std::move(valor)) {}
    Trava(const Trava&) = delete;
    Trava& operator=(const Trava&) = delete;

    // Blocks until the lock is free. Not recursive: a thread that already holds it
    // must not take it again.
    [[nodiscard]] Guarda travar() { return Guarda(*this); }

    [[nodiscard]] bool envenenada() const { return envenenada_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    // Written under the lock; atomic so that envenenada() may look without it.
    std::atomic<bool> envenenada_{false};
    T valor_{};
};
