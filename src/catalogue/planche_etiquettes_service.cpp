/*
 * Turns label lines and a configuration into a print plan: the copies to print, the grid or roll
 * that holds them, the page count, and the messages for the user. `calculer` expands the lines
 * first, because every later figure depends on the number of copies. It then lays them out either
 * on A4 pages or on one thermal strip. Errors and warnings gather along the way, and only errors
 * make the plan invalid.
 */
#include "catalogue/planche_etiquettes_service.h"

#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner.h"

#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

constexpr double largeurA4Mm = 210;
constexpr double hauteurA4Mm = 297;

// A ceiling, not the final count: `calculer` takes the smaller of this and what fits across the
// page, so "A4_3" with labels 100 mm wide still gets at most 2 columns.
int colonnesMaximum(const QString& format) {
    if (format == QLatin1String("A4_2")) {
        return 2;
    }
    if (format == QLatin1String("A4_3")) {
        return 3;
    }
    return 1;
}

// For messages only: 57.6 is shown as 58 while the comparisons keep the exact value.
QString entier(double valeur) {
    return QString::number(std::llround(valeur));
}

void ajouterUneFois(QStringList& liste, const QString& message) {
    if (!liste.contains(message)) {
        liste << message;
    }
}

} // namespace

bool PlancheEtiquettesService::codeImprimeEnQr(const QString& code, const QString& typeCode) {
    if (typeCode != QLatin1String("CODE128") && typeCode != QLatin1String("INTERNE") &&
        typeCode != QLatin1String("AUTRE")) {
        return false;
    }
    // The normalised code is tested, so a character that normalisation removes does not count.
    const QString normalise = CodeProduitService::normaliserCode(code, typeCode);
    // Space (0x20) and tilde (0x7E) pass; a tab (0x09) or "é" (0xE9) makes the answer true. An
    // empty code gives false.
    return std::any_of(normalise.cbegin(), normalise.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7E; });
}

const PlancheEtiquettesService& PlancheEtiquettesService::instance() {
    static const PlancheEtiquettesService service;
    return service;
}

QList<EtiquetteAImprimer>
PlancheEtiquettesService::expander(const QList<LigneEtiquetteProduit>& lignes) const {
    qsizetype total = 0;
    for (const LigneEtiquetteProduit& l : lignes) {
        // A negative quantity counts as 0 here, or it would shrink the space reserved for the
        // other lines.
        total += std::max(0, l.quantite);
    }
    QList<EtiquetteAImprimer> etiquettes;
    etiquettes.reserve(total);
    for (const LigneEtiquetteProduit& l : lignes) {
        if (l.quantite <= 0) {
            continue;
        }
        // One const copy per line, so 500 labels cost 500 pointers, and the result does not depend
        // on `lignes` staying alive.
        const auto partagee = std::make_shared<const LigneEtiquetteProduit>(l);
        for (int i = 0; i < l.quantite; ++i) {
            etiquettes.append(partagee);
        }
    }
    return etiquettes;
}

PlancheEtiquettesApercu PlancheEtiquettesService::calculer(const ConfigurationEtiquetteProduit& configuration,
                                                           const QList<LigneEtiquetteProduit>& lignes) const {
    using C = ConfigurationEtiquetteProduit;
    PlancheEtiquettesApercu p;
    const std::optional<TailleEtiquette> taille = TaillesEtiquetteProduit::taille(configuration.taille());
    p.etiquettes = expander(lignes);
    const int nombre = static_cast<int>(p.etiquettes.size());
    p.nombreEtiquettes = nombre;
    p.positionDepart = configuration.positionDepart();

    // Lines that all have a quantity of 0 land here as well, and then also get the quantity
    // message below: two errors for one cause.
    if (lignes.isEmpty() || p.etiquettes.isEmpty()) {
        ajouterUneFois(p.erreurs, QStringLiteral("Aucune étiquette n’a été sélectionnée."));
    }
    if (std::any_of(lignes.begin(), lignes.end(),
                    [](const LigneEtiquetteProduit& l) { return l.quantite < 1; })) {
        ajouterUneFois(p.erreurs,
                       QStringLiteral("La quantité de chaque étiquette doit être supérieure à zéro."));
    }
    if (!taille) {
        ajouterUneFois(p.erreurs, QStringLiteral("Les dimensions de l’étiquette sont invalides."));
    }
    // An unknown size becomes 0 × 0, which skips the whole layout block below instead of dividing
    // by meaningless dimensions.
    p.largeurMm = taille ? taille->largeurMm : 0;
    p.hauteurMm = taille ? taille->hauteurMm : 0;

    p.estThermique = C::estThermique(configuration.format());
    p.estPlancheA4 = !p.estThermique;
    p.largeurSupportMm = configuration.format() == QLatin1String("THERMIQUE_58")   ? 58
                         : configuration.format() == QLatin1String("THERMIQUE_80") ? 80
                                                                                   : largeurA4Mm;
    const double largeurUtile = std::max(0.0, p.largeurSupportMm - 2 * C::margeHorizontaleMm);
    const double hauteurUtile = p.estThermique ? 0.0 : std::max(0.0, hauteurA4Mm - 2 * C::margeVerticaleMm);
    // Positions count from 1: starting at 4 leaves 3 empty places. A position below 1 gives 0 here
    // and is refused in the A4 branch.
    p.videsAvant = std::max(0, configuration.positionDepart() - 1);

    if (p.largeurMm > 0 && p.hauteurMm > 0) {
        if (p.estThermique) {
            if (p.largeurMm > largeurUtile) {
                p.erreurs << QStringLiteral(
                                 "Le format %1 × %2 mm est trop large pour un support thermique de %3 mm.")
                                 .arg(entier(p.largeurMm), entier(p.hauteurMm), entier(p.largeurSupportMm));
            }
            // A roll is one page of one column that holds every label, so a starting position
            // means nothing and the empty places are reset to 0.
            p.colonnes = 1;
            p.lignes = nombre;
            p.capaciteParPage = nombre;
            p.nombrePages = nombre > 0 ? 1 : 0;
            p.videsAvant = 0;
            p.videsApres = 0;
            p.longueurThermiqueMm =
                nombre * p.hauteurMm + 2 * C::margeVerticaleMm + std::max(0, nombre - 1) * C::espacementMm;
        } else {
            // n labels need n widths but only n - 1 gaps, hence the gap added on both sides. With
            // 184 mm usable, a gap of 2 and labels of 60, 186 / 62 gives 3; without the added gap
            // the result would be 2.
            const int tiennent = static_cast<int>(
                std::floor((largeurUtile + C::espacementMm) / (p.largeurMm + C::espacementMm)));
            p.colonnes = std::min(colonnesMaximum(configuration.format()), tiennent);
            p.lignes = static_cast<int>(
                std::floor((hauteurUtile + C::espacementMm) / (p.hauteurMm + C::espacementMm)));
            // Must come before the page count, which divides by the capacity.
            if (p.colonnes < 1 || p.lignes < 1) {
                p.erreurs << QStringLiteral(
                    "Les marges choisies ne permettent aucune étiquette sur la page.");
                p.capaciteParPage = 0;
                p.nombrePages = 0;
                p.videsApres = 0;
            } else {
                p.capaciteParPage = p.colonnes * p.lignes;
                if (configuration.positionDepart() < 1 ||
                    configuration.positionDepart() > p.capaciteParPage) {
                    p.erreurs << QStringLiteral("La position de départ doit être comprise entre 1 et %1.")
                                     .arg(p.capaciteParPage);
                    p.nombrePages = 0;
                    p.videsApres = 0;
                } else if (nombre == 0) {
                    // Without this case, 3 empty places and no label would still round up to one
                    // page.
                    p.nombrePages = 0;
                    p.videsApres = 0;
                } else {
                    // Division rounded up. With 24 places per page, 3 empty before and 50 labels:
                    // (3 + 50 + 23) / 24 = 3 pages, and 72 - 53 = 19 places stay empty after.
                    p.nombrePages = (p.videsAvant + nombre + p.capaciteParPage - 1) / p.capaciteParPage;
                    p.videsApres = std::max(0, p.nombrePages * p.capaciteParPage - p.videsAvant - nombre);
                }
            }
            p.longueurThermiqueMm = 0;
        }
    }

    if (p.nombrePages > 100) {
        p.avertissements << QStringLiteral("Plus de 100 pages seront nécessaires.");
    }
    if (nombre > 1000) {
        p.avertissements << QStringLiteral("Plus de 1 000 étiquettes sont demandées.");
    }
    if (configuration.taille() == QLatin1String("30x20") &&
        (configuration.afficherCommerce() || configuration.afficherCategorie() ||
         configuration.afficherUnite() || configuration.afficherDate())) {
        p.avertissements << QStringLiteral(
            "Certaines informations secondaires seront masquées sur le format 30 × 20 mm.");
    }
    if (p.longueurThermiqueMm > 5000) {
        p.avertissements << QStringLiteral("La longueur thermique approximative dépasse 5 mètres.");
    }
    // Integer half: with 21 places the limit is 10, so the warning starts at position 12 (11 empty
    // places).
    if (p.capaciteParPage > 0 && p.videsAvant > p.capaciteParPage / 2) {
        p.avertissements << QStringLiteral(
            "La position de départ laisse de nombreux emplacements inutilisés.");
    }
    // Lines without copies are ignored: the warning concerns only codes that will be printed.
    if (std::any_of(lignes.begin(), lignes.end(), [](const LigneEtiquetteProduit& l) {
            return l.quantite >= 1 && codeImprimeEnQr(l.code, l.typeCode);
        })) {
        p.avertissements << messageCodeImprimeEnQr();
    }
    // Stays last: an error added after this line would leave the plan marked valid.
    p.valide = p.erreurs.isEmpty();
    return p;
}

} // namespace zelvan
