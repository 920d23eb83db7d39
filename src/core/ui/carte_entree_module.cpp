/*
 * Builds the clickable card of a registered entry in two layers. EntreeGardee::construire receives
 * the entry, the security context and a factory, and the factory calls construireCarte for the
 * card itself. The card keeps copies of the entry's texts and opening callback but holds the page
 * services by reference, so those must outlive it.
 */
#include "core/ui/carte_entree_module.h"

#include "core/langue_active.h"
#include "security/services_securite.h"
#include "security/ui/entree_gardee.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/page_services.h"
#include "ui/theme/module_theme.h"

#include <QPointer>

namespace zelvan {

namespace {

ListTileCard* construireCarte(const EntreeModule& entree, PageServices& services, QWidget* origine,
                              QWidget* parent) {
    auto* carte = new ListTileCard(parent);
    carte->setObjectName(entree.identifiant);
    const QColor accent =
        entree.destructive ? QColor::fromRgb(ModuleTheme::error) : QColor::fromRgb(ModuleTheme::primary);
    carte->setGlyphe(entree.glyphe);
    carte->setCouleurAccent(accent);
    if (entree.destructive) {
        carte->setCouleurTitre(accent);
    }
    carte->setChevron(entree.chevron);
    carte->setActivable(true);
    const auto textes = [carte, entree] {
        carte->setTitre(Page::selon(entree.titreFr, entree.titreEn));
        carte->setSousTitre(Page::selon(entree.sousTitreFr, entree.sousTitreEn));
    };
    textes();
    // With the card as context object, the connection ends when the card is destroyed, so the
    // lambda's raw `carte` pointer is not used after that.
    QObject::connect(&LangueActive::notifier(), &LanguageNotifier::changed, carte, textes);
    QPointer<QWidget> source(origine);
    QObject::connect(carte, &ListTileCard::active, carte, [&services, source, ouvrir = entree.ouvrir] {
        if (!source) {
            return;
        }
        QWidget* page = ouvrir(services, source);
        // Null is a valid result: the reset and sign-out entries act in place and have no page to
        // push.
        if (!page) {
            return;
        }
        if (Navigator* navigateur = Navigator::of(source)) {
            navigateur->push(page);
        } else {
            // No navigator takes ownership of the page here, so it would leak if it were not
            // deleted.
            delete page;
        }
    });
    return carte;
}

} // namespace

QWidget* construireCarteEntreeModule(const EntreeModule& entree, PageServices& services, QWidget* origine,
                                     QWidget* parent) {
    return EntreeGardee::construire(
        entree, services.securite.contexteSecurite(),
        [entree, &services, source = QPointer<QWidget>(origine)](QWidget* dedans) -> QWidget* {
            return construireCarte(entree, services, source, dedans);
        },
        parent);
}

} // namespace zelvan
