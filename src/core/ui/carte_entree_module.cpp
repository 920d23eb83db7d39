#include "core/ui/carte_entree_module.h"

#include "core/langue_active.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "security/ui/permission_builder.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/page_services.h"
#include "ui/theme/module_theme.h"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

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
        carte->setTitre(Page::selonLangue(entree.titreFr, entree.titreEn));
        carte->setSousTitre(Page::selonLangue(entree.sousTitreFr, entree.sousTitreEn));
    };
    textes();
    QObject::connect(&LangueActive::notifier(), &LanguageNotifier::changed, carte, textes);
    QPointer<QWidget> source(origine);
    QObject::connect(carte, &ListTileCard::active, carte, [&services, source, ouvrir = entree.ouvrir] {
        if (!source) {
            return;
        }
        QWidget* page = ouvrir(services, source);
        if (!page) {
            return;
        }
        if (Navigator* navigateur = Navigator::of(source)) {
            navigateur->push(page);
        } else {
            delete page;
        }
    });
    return carte;
}

// Shows the card while the signed-in user holds at least one of the entry's alternative codes,
// and nothing at zero size otherwise; rebuilt whenever the sign-in changes.
QWidget* garderUnParmi(const EntreeModule& entree, PageServices& services, QWidget* origine,
                       QWidget* parent) {
    auto* garde = new QWidget(parent);
    garde->setObjectName(entree.identifiant + QStringLiteral("-any-guard"));
    auto* layout = new QVBoxLayout(garde);
    layout->setContentsMargins(0, 0, 0, 0);
    auto actualiser = [garde, layout, entree, &services, source = QPointer<QWidget>(origine)] {
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const bool accorde = std::any_of(
            entree.unePermissionParmi.cbegin(), entree.unePermissionParmi.cend(),
            [&services](const QString& code) { return services.securite.contexteSecurite().peut(code); });
        if (accorde) {
            layout->addWidget(construireCarte(entree, services, source, garde));
        }
        garde->setVisible(accorde);
    };
    actualiser();
    QObject::connect(&services.securite.session(), &AuthSessionNotifier::changed, garde, actualiser);
    return garde;
}

QWidget* garder(const EntreeModule& entree, qsizetype rang, PageServices& services, QWidget* origine,
                QWidget* parent) {
    if (rang == entree.permissions.size()) {
        if (!entree.unePermissionParmi.isEmpty()) {
            return garderUnParmi(entree, services, origine, parent);
        }
        return construireCarte(entree, services, origine, parent);
    }
    auto* garde = new PermissionBuilder(
        entree.permissions.at(rang),
        [entree, rang, &services, source = QPointer<QWidget>(origine)](QWidget* dedans) {
            return garder(entree, rang + 1, services, source, dedans);
        },
        services.securite.contexteSecurite(), parent);
    if (rang == 0) {
        garde->setObjectName(entree.identifiant + QStringLiteral("-guard"));
    }
    return garde;
}

} // namespace

QWidget* construireCarteEntreeModule(const EntreeModule& entree, PageServices& services, QWidget* origine,
                                     QWidget* parent) {
    return garder(entree, 0, services, origine, parent);
}

} // namespace zelvan
