#pragma once

namespace platform {

// The cursor stack: the top cursor is the one shown over the program's views.
class Cursors {
public:
    enum class Kind { Arrow, PointingHand };
    virtual ~Cursors() = default;
    virtual void push(Kind kind) = 0;
    // Drops the top cursor; the stack's last cursor (the arrow) stays.
    virtual void pop() = 0;
    virtual Kind current() const = 0;
};

}  // namespace platform
