#pragma once

#include "reports/statistiques_data.h"
#include "ui/layout/card.h"
#include "ui/theme/glyphes.h"

#include <QColor>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace zelvan {

class StyledLabel;

// One indicator of the statistics page: its icon in a round badge, the change against the
// range before in a small chip, the value, its caption and an optional second line.
class StatistiqueKpiCard : public Card {
    Q_OBJECT
public:
    // How the change chip reads: its colour, its icon and its text.
    struct Puce {
        QColor couleur;
        Glyphes::Glyphe glyphe;
        QString texte;
    };

    // `accent` colours the icon's badge (the brand blue when invalid).
    explicit StatistiqueKpiCard(Glyphes::Glyphe icone, const QColor& accent = QColor(),
                                QWidget* parent = nullptr);

    // `variation` absent: no chip at all; present without a value: the "new" chip.
    void afficher(const QString& libelle, const QString& valeur,
                  const std::optional<VariationStatistique>& variation = std::nullopt,
                  const QString& sousTitre = {});

    // The chip of a change: its number rounded to one decimal with a decimal point, "+" for
    // zero and above, the value's own "-" below.
    static Puce puce(const VariationStatistique& variation);

    QString libelle() const;
    QString valeur() const;
    QString sousTitre() const;
    // Empty while no chip shows.
    QString textePuce() const;
    bool puceVisible() const;

private:
    QLabel* m_icone;
    // The change chip is made the first time a change is shown: most cards never show one, and
    // every widget of a page is styled when it first shows, hidden ones included.
    void construirePuce();

    QHBoxLayout* m_haut = nullptr;
    QWidget* m_puce = nullptr;
    QLabel* m_iconePuce = nullptr;
    QLabel* m_textePuce = nullptr;
    StyledLabel* m_valeur;
    StyledLabel* m_libelle;
    StyledLabel* m_sousTitre;
};

} // namespace zelvan
