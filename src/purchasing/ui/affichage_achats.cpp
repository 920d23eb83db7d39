/*
 * Writes the amounts, dates, names and failure messages of the purchase pages as text. The
 * functions keep no state: they clean or test their input, then leave the formatting to
 * DisplayFormats, ModesPaiement and the active page language. Missing or unreadable values get a
 * fallback text instead of an error.
 */
#include "purchasing/ui/affichage_achats.h"

#include "core/commit_echoue_exception.h"
#include "core/message_erreur_application_service.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"
#include "purchasing/achat_exception.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"

#include <cmath>

namespace zelvan::AffichageAchats {

QString fcfa(double montant) {
    // Rounding comes before formatting: 1250.5 becomes 1251 and 1250.4 becomes 1250.
    return DisplayFormats::montant(std::round(montant));
}

QString quantite(double valeur) {
    return DisplayFormats::quantite(valeur);
}

QString fournisseur(const AchatGroupe& achat) {
    // Trimming comes before the test, so a name made only of spaces counts as missing.
    const QString nom = achat.fournisseurNom.value_or(QString()).trimmed();
    return nom.isEmpty() ? Page::selon(QStringLiteral("Sans fournisseur"), QStringLiteral("No supplier"))
                         : nom;
}

namespace {
// Gives three outcomes to its callers: no value for a missing or blank text, an invalid QDateTime
// for a text that is not a date, and otherwise the moment read.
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
    // Reading iso is allowed here: lire returned a value, which it does only when iso holds one.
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
    return DisplayFormats::quantite(nombre);
}

QString modePaiement(const QString& code) {
    const QString normalise = ModesPaiement::normaliser(code);
    // The normalised form serves the lookup; an unknown code is shown from the original text, so
    // nothing the user stored is altered beyond its outer spaces.
    if (!ModesPaiement::tous().contains(normalise))
        return code.trimmed();
    return ModesPaiement::libellePage(normalise, Page::francais());
}

QString marqueAnnule() {
    return Page::selon(QStringLiteral("ANNULÉ"), QStringLiteral("CANCELLED"));
}

// The exception is rethrown so that its type picks the sentence. The pointer must hold an
// exception, as std::rethrow_exception requires, and the handlers are tried from top to bottom, so
// the general ones stay last.
QString echecEnregistrement(std::exception_ptr erreur) {
    const QString echec =
        Page::selon("Échec : aucun changement n’a été enregistré.", "Failed: no changes were saved.");
    try {
        std::rethrow_exception(erreur);
    } catch (const AchatException& e) {
        return e.message();
    } catch (const DatabaseException& e) {
        // The pointer form of dynamic_cast gives null for another type instead of throwing, so
        // other database errors fall through to the fixed sentence.
        if (disquePlein(e) || dynamic_cast<const IssueInconnueException*>(&e))
            return MessageErreurApplicationService::pourUtilisateur(erreur);
        return echec;
    } catch (const ZelvanException&) {
        return echec + QLatin1Char(' ') + MessageErreurApplicationService::pourUtilisateur(erreur);
    } catch (...) {
        return echec;
    }
}

} // namespace zelvan::AffichageAchats
