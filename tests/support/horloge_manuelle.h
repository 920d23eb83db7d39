#pragma once

#include "platform/horloge_monotone.h"

namespace zelvan::test {

// A monotonic clock that moves only when the test moves it.
class HorlogeManuelle final : public HorlogeMonotone {
public:
    qint64 maintenantUs() const override { return m_us; }
    void avancerMs(qint64 ms) { m_us += ms * 1000; }
    void avancerUs(qint64 us) { m_us += us; }

private:
    qint64 m_us = 1'000'000'000;
};

} // namespace zelvan::test
