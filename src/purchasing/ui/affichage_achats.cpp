#include "purchasing/ui/affichage_achats.h"

#include "ui/page.h"
#include "ui/theme/display_formats.h"

#include <QLocale>

namespace zelvan::AffichageAchats {

QString fcfa(double montant) {
    return DisplayFormats::montantEntier(montant) + QStringLiteral(" FCFA");
}

QString quantite(double valeur) {
    return DisplayFormats::decimal(valeur);
}

QString fournisseur(const AchatGroupe& achat) {
    const QString nom = achat.fournisseurNom.value_or(QString()).trimmed();
    return nom.isEmpty() ? Page::selon(QStringLiteral("Sans fournisseur"), QStringLiteral("No supplier"))
                         : nom;
}

namespace {
std::optional<QDateTime> lire(const std::optional<QString>& iso) {
    if (!iso || iso->trimmed().isEmpty())
        return std::nullopt;
    const QDateTime moment = DisplayFormats::lireDate(*iso);
    if (!moment.isValid())
        return QDateTime();
    return moment;
}
} // namespace

QString dateAvecHeure(const std::optional<QString>& iso) {
    const auto moment = lire(iso);
    if (!moment)
        return QStringLiteral("Aucun");
    if (!moment->isValid())
        return *iso;
    return DisplayFormats::date(*moment) + QStringLiteral(" à ") + moment->toString(QStringLiteral("HH:mm"));
}

QString dateCourte(const std::optional<QString>& iso) {
    const auto moment = lire(iso);
    if (!moment)
        return QStringLiteral("Aucun");
    if (!moment->isValid())
        return *iso;
    return DisplayFormats::date(*moment);
}

QString nombreArticles(double nombre) {
    const QLocale locale(Page::francais() ? QLocale::French : QLocale::English);
    QString texte = locale.toString(nombre, 'f', 2);
    // Trailing zeros of the fraction say nothing: 2,50 reads 2,5 and 3,00 reads 3.
    const QChar separateur = locale.decimalPoint().at(0);
    while (texte.endsWith(QLatin1Char('0')) && texte.contains(separateur))
        texte.chop(1);
    if (texte.endsWith(separateur))
        texte.chop(1);
    texte.remove(locale.groupSeparator());
    return texte;
}

QString marqueAnnule() {
    return Page::selon(QStringLiteral("ANNULÉ"), QStringLiteral("CANCELLED"));
}

} // namespace zelvan::AffichageAchats
