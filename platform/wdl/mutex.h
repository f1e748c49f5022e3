#pragma once
// A recursive mutual exclusion: a thread that holds it may enter again (instance
// creation holds the process-wide one while constructors run code that may take it).
// Also meets the standard Lockable requirements, so std::lock_guard and
// std::unique_lock work with it.

#include <pthread.h>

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

// The same for a mutex that a real-time thread waits for: while it waits, the holder runs at
// its priority (priority inheritance), so that no work of a priority in between keeps the
// holder, and with it the real-time thread, from going on. A plain recursive mutex where the
// system offers no such protocol.
class WDL_PriorityMutex {
public:
    WDL_PriorityMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        const bool inherits = pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0 &&
                              pthread_mutex_init(&mMutex, &attributes) == 0;
        if (!inherits) {
            pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
            pthread_mutex_init(&mMutex, &attributes);
        }
        pthread_mutexattr_destroy(&attributes);
    }
    ~WDL_PriorityMutex() { pthread_mutex_destroy(&mMutex); }
    WDL_PriorityMutex(const WDL_PriorityMutex&) = delete;
    WDL_PriorityMutex& operator=(const WDL_PriorityMutex&) = delete;

    void lock() { pthread_mutex_lock(&mMutex); }
    void unlock() { pthread_mutex_unlock(&mMutex); }
    bool try_lock() { return pthread_mutex_trylock(&mMutex) == 0; }

private:
    pthread_mutex_t mMutex;
};
