#pragma once

#include "core/langue_active.h"
#include "stock/lot.h"
#include "stock/type_perte_stock.h"
#include "ui/theme/couleurs_pages.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <optional>

namespace zelvan {

// The number, date and status forms that the lot and loss pages share, and the checks of
// their number fields. Every text that differs by language takes the language code.
class AffichageLots {
public:
    // A quantity as an integer when whole ("3"), otherwise two decimals after a point ("2.50").
    static QString quantite(double valeur);
    // Rounded to a whole number, without grouping, then " FCFA": the loss pages always show
    // this label, whatever currency the shop has configured.
    static QString montant(double valeur);
    // 05/03/2025.
    static QString date(const QDateTime& valeur);
    // 05/03/2025 14:07.
    static QString dateHeure(const QDateTime& valeur);

    // Trims, reads every comma as a decimal point; none when the text is not a finite number
    // ("1 500", a word, an empty text).
    static std::optional<double> lireNombre(const QString& texte);

    // "Péremption" / "Expiration", "Destruction" in both languages.
    static QString libelleTypePerte(TypePerteStock type, const QString& langue = LangueActive::code());

    // The quantity of a withdrawal: the number typed, 0 when unreadable.
    static double quantiteRetrait(const QString& texte);
    // Empty when accepted: a whole number above 0 and at most `disponible`.
    static QString erreurQuantiteRetrait(const QString& texte, double disponible,
                                         const QString& langue = LangueActive::code());

    // The lot form: a whole quantity above 0, a price of 0 or more.
    static QString erreurQuantiteLot(const QString& texte, const QString& langue = LangueActive::code());
    static QString erreurPrixLot(const QString& texte, const QString& langue = LangueActive::code());

    // The new quantity of a lot: 0 or more, in whole half units, as the lot service takes it.
    static std::optional<double> nouvelleQuantiteLot(const QString& texte);
    static QString erreurNouvelleQuantiteLot(const QString& texte,
                                             const QString& langue = LangueActive::code());

    // An active lot whose expiry day is 0 to 30 calendar days after `aujourdhui`.
    static bool peremptionProche(const Lot& lot, const QDate& aujourdhui);

    struct Badge {
        QString texte;
        QColor couleur;
    };
    // The status badge of the lots list and the lot detail.
    static Badge badge(const Lot& lot, const QDate& aujourdhui, const QString& langue = LangueActive::code());

    static QColor gris() { return CouleursPages::couleur(CouleursPages::lotEpuise); }
    static QColor rouge() { return CouleursPages::couleur(CouleursPages::rouge); }
    static QColor orange() { return CouleursPages::couleur(CouleursPages::orange); }
    static QColor vert() { return CouleursPages::couleur(CouleursPages::peremptionSaine); }
    static QColor orangeProfond() { return CouleursPages::couleur(CouleursPages::peremptionCritique); }

    // `couleur` at `opacite` (0 to 1), for the pale backgrounds of badges and avatars.
    static QColor attenuee(const QColor& couleur, double opacite);
};

} // namespace zelvan
