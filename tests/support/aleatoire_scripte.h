#pragma once

#include "core/secure_random.h"

#include <QList>

namespace zelvan::test {

// A secure source whose doubles are scripted: each draw takes the next value, the last one
// repeating once the script is used up (0.5 when it is empty). Bytes still come from the
// system's generator.
class AleatoireScripte : public SecureRandom {
public:
    AleatoireScripte() = default;
    explicit AleatoireScripte(QList<double> valeurs) : m_valeurs(std::move(valeurs)) {}

    void scripter(QList<double> valeurs) {
        m_valeurs = std::move(valeurs);
        m_suivant = 0;
    }
    double uniforme() override {
        if (m_valeurs.isEmpty())
            return 0.5;
        const double v = m_valeurs.at(std::min<qsizetype>(m_suivant, m_valeurs.size() - 1));
        ++m_suivant;
        return v;
    }
    int tirages() const { return static_cast<int>(m_suivant); }

private:
    QList<double> m_valeurs;
    qsizetype m_suivant = 0;
};

} // namespace zelvan::test
