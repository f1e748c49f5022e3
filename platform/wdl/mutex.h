#pragma once
// A recursive mutual exclusion: a thread that holds it may enter again (instance
// creation holds the process-wide one while constructors run code that may take it).
// Also meets the standard Lockable requirements, so std::lock_guard and
// std::unique_lock work with it.

#include <mutex>

class WDL_Mutex {
public:
    WDL_Mutex() = default;
    WDL_Mutex(const WDL_Mutex&) = delete;
    WDL_Mutex& operator=(const WDL_Mutex&) = delete;

    void Enter() { mMutex.lock(); }
    void Leave() { mMutex.unlock(); }
    bool TryEnter() { return mMutex.try_lock(); }

    void lock() { mMutex.lock(); }
    void unlock() { mMutex.unlock(); }
    bool try_lock() { return mMutex.try_lock(); }

private:
    std::recursive_mutex mMutex;
};

// Holds a WDL_Mutex for its scope; a null mutex is allowed and does nothing.
class WDL_MutexLock {
public:
    explicit WDL_MutexLock(WDL_Mutex* mutex) : mMutex(mutex)
    {
        if (mMutex) mMutex->Enter();
    }
    explicit WDL_MutexLock(WDL_Mutex& mutex) : WDL_MutexLock(&mutex) {}
    ~WDL_MutexLock()
    {
        if (mMutex) mMutex->Leave();
    }
    WDL_MutexLock(const WDL_MutexLock&) = delete;
    WDL_MutexLock& operator=(const WDL_MutexLock&) = delete;

private:
    WDL_Mutex* mMutex;
};
