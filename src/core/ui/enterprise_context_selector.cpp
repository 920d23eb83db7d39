/*
 * Lets the user switch the active establishment. The static function reads the active enterprises
 * and establishments in a background task, opens the sheet with the result, and waits for its
 * finished signal. Choosing a line stores the establishment in m_choix and accepts the dialog;
 * closing it in another way leaves m_choix empty. The finished handler compares the choice with
 * the establishment active at opening and starts a second background task only when they differ.
 */
#include "core/ui/enterprise_context_selector.h"
#include "core/message_erreur_application_service.h"

#include "core/enterprise_context_service.h"
#include "core/entreprise_service.h"
#include "core/etablissement_service.h"
#include "ui/background_task.h"
#include "ui/forms/form_style.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/status_chip.h"
#include "ui/page.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace zelvan {

void EnterpriseContextSelector::afficherSelecteurEtablissement(QWidget* appelant,
                                                               EnterpriseContextService& service,
                                                               EntrepriseService& entreprises,
                                                               EtablissementService& etablissements,
                                                               std::function<void(bool)> fini,
                                                               std::function<void(const QString&)> echec) {
    EnterpriseContextService* pService = &service;
    // Used for both the read and the change. `echec` is optional, and without it a failure is
    // dropped, since calling an empty std::function would throw.
    const auto signalerEchec = [echec](std::exception_ptr erreur) {
        if (echec) {
            echec(BackgroundTask::message(erreur));
        }
    };
    // The two services are captured by reference and used after this function has returned, so
    // they must outlive the task.
    BackgroundTask::lancer<QList<Groupe>>(
        appelant,
        [&entreprises, &etablissements] {
            QList<Groupe> groupes;
            for (const Entreprise& e : entreprises.recupererEntreprises()) {
                if (!e.actif || !e.id) {
                    continue;
                }
                Groupe groupe{e.nomAffiche(), {}};
                for (const Etablissement& et : etablissements.recupererEtablissements(*e.id)) {
                    if (et.actif) {
                        groupe.etablissements << et;
                    }
                }
                // An enterprise with no active establishment would give a heading with no lines,
                // so it is left out. An empty result therefore means there is nothing to choose at
                // all, and the sheet shows its message instead of a list.
                if (!groupe.etablissements.isEmpty()) {
                    groupes << groupe;
                }
            }
            return groupes;
        },
        [appelant, pService, fini, signalerEchec](const QList<Groupe>& groupes) {
            // Read when the lists are back rather than when the selector was requested, so the
            // highlighted line matches the context at the moment the sheet opens.
            const std::optional<EnterpriseContext> publie = pService->contexte().value();
            const std::optional<qint64> idPublie =
                publie ? std::optional<qint64>(publie->etablissementId()) : std::nullopt;
            auto* feuille = new EnterpriseContextSelector(groupes, idPublie, appelant);
            // The sheet frees itself once closed. Qt defers that deletion, so the finished handler
            // below can still read `feuille`.
            feuille->setAttribute(Qt::WA_DeleteOnClose);
            // The change runs for the caller, which outlives the sheet closing over it.
            connect(feuille, &QDialog::finished, appelant,
                    [appelant, feuille, idPublie, pService, fini, signalerEchec](int) {
                        const std::optional<Etablissement> choisi = feuille->choix();
                        // Closing without a choice, a choice without an id, and the establishment
                        // already active all end in fini(false) with no write. With 7 active,
                        // choosing 7 stops here, while choosing 9 goes on to
                        // changerEtablissement(9).
                        if (!choisi || !choisi->id || (idPublie && *idPublie == *choisi->id)) {
                            if (fini) {
                                fini(false);
                            }
                            return;
                        }
                        // Not narrowed to the user's allowed establishments: the change
                        // refuses those.
                        BackgroundTask::lancer(
                            appelant, [pService, id = *choisi->id] { pService->changerEtablissement(id); },
                            [fini] {
                                // Reached only after the change has succeeded. If it fails,
                                // signalerEchec runs instead and `fini` is not called.
                                if (fini) {
                                    fini(true);
                                }
                            },
                            signalerEchec);
                    });
            // open() returns immediately, so the outcome can only be collected through the
            // finished signal connected above, which has to be in place first.
            feuille->open();
        },
        signalerEchec);
}

EnterpriseContextSelector::EnterpriseContextSelector(const QList<Groupe>& groupes,
                                                     std::optional<qint64> publie, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("establishment-selector"));
    // A sheet above the page, as a popup: a click anywhere outside it closes it, as its close
    // button and Escape do, and that click does not reach the page beneath.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Popup);
    setModal(true);
    const QString titre =
        Page::selon(QStringLiteral("Changer d’établissement"), QStringLiteral("Change establishment"));
    setWindowTitle(titre);
    setMinimumWidth(460);
    // Caps the sheet at three quarters of the window's height at this moment: a window 800 pixels
    // high allows 600. Longer lists scroll inside the area added below.
    if (parent && parent->window()) {
        setMaximumHeight(parent->window()->height() * 3 / 4);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 20);
    layout->setSpacing(10);
    auto* poignee = new QFrame;
    poignee->setFixedSize(40, 4);
    poignee->setStyleSheet(StylesPages::fond(QColor::fromRgb(ModuleTheme::divider), 2));
    layout->addWidget(poignee, 0, Qt::AlignHCenter);
    auto* labelTitre = new QLabel(titre);
    labelTitre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(labelTitre, 15, QFont::Bold);
    auto* entete = new QHBoxLayout;
    entete->addWidget(labelTitre, 1);
    const QString texteFermer = Page::selon(QStringLiteral("Fermer"), QStringLiteral("Close"));
    auto* fermer = new ZelvanButton(ZelvanButton::Genre::Texte, texteFermer);
    fermer->setObjectName(QStringLiteral("selector-close"));
    fermer->setAccessibleName(texteFermer);
    // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger this one and
    // close the sheet without a choice.
    fermer->setAutoDefault(false);
    connect(fermer, &QPushButton::clicked, this, &QDialog::reject);
    entete->addWidget(fermer);
    layout->addLayout(entete);
    // The sheet belongs to the page it was opened from: it goes when that page does.
    if (parent) {
        parent->installEventFilter(this);
    }
    if (groupes.isEmpty()) {
        auto* vide = new QLabel(Page::selon(QStringLiteral("Aucun établissement actif disponible."),
                                            QStringLiteral("No active establishment is available.")));
        vide->setTextFormat(Qt::PlainText);
        vide->setObjectName(QStringLiteral("selector-empty"));
        layout->addWidget(vide);
        // Stops before the scroll area is built; the header with its close button is already in
        // place, so the empty sheet can still be dismissed.
        return;
    }
    auto* zone = new QScrollArea;
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget;
    auto* v = new QVBoxLayout(contenu);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    for (const Groupe& groupe : groupes) {
        auto* entete = new QLabel(groupe.entreprise);
        // Enterprise names are data: plain text keeps QLabel from interpreting markup-like
        // characters in them as formatting.
        entete->setTextFormat(Qt::PlainText);
        FormStyle::appliquerPolice(entete, 11, QFont::DemiBold);
        FormStyle::appliquerCouleurTexte(entete, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
        v->addWidget(entete);
        for (const Etablissement& et : groupe.etablissements) {
            // Both ids must be present. When no establishment is published, no line is highlighted
            // or carries the chip.
            const bool actif = publie && et.id && *publie == *et.id;
            auto* ligne = new ListTileCard;
            ligne->setObjectName(QStringLiteral("selector-establishment-%1").arg(et.id.value_or(0)));
            ligne->setGlyphe(et.principal ? Glyphes::Glyphe::EtoileContour : Glyphes::Glyphe::Boutique,
                             false);
            ligne->setTitre(et.nom);
            ligne->setSousTitre(et.code);
            if (actif) {
                ligne->setCouleurs(CouleursPages::couleur(CouleursPages::bleuSelection),
                                   QColor::fromRgb(ModuleTheme::primary));
                ligne->setFin(new StatusChip(Page::selon(QStringLiteral("Actif"), QStringLiteral("Active"))));
            }
            ligne->setActivable(true);
            // Captures the establishment by value, because `groupes` is only a reference and may
            // be gone by the time the line is activated.
            connect(ligne, &ListTileCard::active, this, [this, et] { choisir(et); });
            v->addWidget(ligne);
        }
    }
    v->addStretch(1);
    zone->setWidget(contenu);
    layout->addWidget(zone, 1);
}

bool EnterpriseContextSelector::eventFilter(QObject* objet, QEvent* event) {
    // The visibility test limits this to an open sheet, so a parent hidden after the sheet has
    // closed does not reject it again. The event is still passed on, and the parent hides as
    // usual.
    if (objet == parentWidget() && event->type() == QEvent::Hide && isVisible()) {
        reject();
    }
    return QDialog::eventFilter(objet, event);
}

void EnterpriseContextSelector::choisir(const Etablissement& etablissement) {
    // Set before accept(), which emits finished straight away; the handler connected there reads
    // choix().
    m_choix = etablissement;
    accept();
}

} // namespace zelvan
