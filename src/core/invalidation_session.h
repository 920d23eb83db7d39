#pragma once

#include <functional>

namespace zelvan {

// Forgets the sign-in once the data it rests on is gone (a reset of the commercial data);
// the authentication service implements it. `callback` runs before the signed-out state
// is published.
class InvalidationSession {
public:
    virtual ~InvalidationSession() = default;
    virtual void invaliderApresReinitialisation(const std::function<void()>& callback) = 0;
};

} // namespace zelvan
