#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvan {

// One sale or purchase as the home page lists it.
struct ActiviteRecente {
    // None when the stored date text is empty or unreadable.
    std::optional<QDateTime> date;
    QString resume;
    double nombreArticles = 0.0;
    double montant = 0.0;
    // The customer of a sale, the supplier of a purchase.
    std::optional<QString> contrepartie;

    bool operator==(const ActiviteRecente&) const = default;
};

} // namespace zelvan
