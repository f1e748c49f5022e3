#pragma once

#include <cstdint>
#include <memory>

#include "IPlugMidi.h"

// A first-in first-out queue of MIDI messages in a ring whose room is allocated once, at
// construction: the audio thread pushes and pops without ever allocating. A push onto a
// full ring is refused (and counted); the caller decides what that means.
class EventRing {
public:
    // Room for at least `capacity` messages (rounded up to a power of two).
    explicit EventRing(int capacity)
    {
        uint32_t size = 1;
        while (size < static_cast<uint32_t>(capacity) && size < (1u << 24)) size <<= 1;
        buffer = std::make_unique<IMidiMsg[]>(size);
        mask = size - 1;
    }
    EventRing(const EventRing&) = delete;
    EventRing& operator=(const EventRing&) = delete;

    bool empty() const { return head == tail; }
    int size() const { return static_cast<int>(tail - head); }
    int capacity() const { return static_cast<int>(mask + 1); }
    bool full() const { return tail - head > mask; }
    long dropped() const { return refused; }

    // Only while !empty().
    IMidiMsg& front() { return buffer[head & mask]; }
    const IMidiMsg& front() const { return buffer[head & mask]; }
    // The i-th message from the front, 0 <= i < size().
    IMidiMsg& operator[](int i) { return buffer[(head + static_cast<uint32_t>(i)) & mask]; }

    bool push_back(const IMidiMsg& msg)
    {
        if (full()) {
            ++refused;
            return false;
        }
        buffer[tail & mask] = msg;
        ++tail;
        return true;
    }
    void pop_front()
    {
        if (head == tail) return;
        ++head;
    }
    void clear() { head = tail = 0; }

private:
    std::unique_ptr<IMidiMsg[]> buffer;
    uint32_t mask = 0;
    uint32_t head = 0;  // both count up and wrap; their difference is the size
    uint32_t tail = 0;
    long refused = 0;
};
