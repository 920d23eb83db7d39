/*
 * Turns the state of a continuous scan into a card that is built once and then updated in place.
 * The constructor creates the widgets and wires the buttons, then appliquer fills in texts,
 * colours, visibility and enabled states from m_etat and m_actions. Both setEtat overloads and a
 * change of language end in that same method, so whatever depends on the state or the language is
 * refreshed there. Clicks go the other way: the panel does not change its own state, it calls the
 * owner's action, and the display moves on when the owner hands in a new state.
 */
#include "catalogue/ui/scan_continu_panel.h"

#include "catalogue/ui/scan_produit_feedback.h"
#include "core/language_notifier.h"
#include "core/langue_active.h"
#include "ui/feedback/circular_progress.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/status_chip.h"
#include "ui/page.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace zelvan {

namespace {
constexpr QRgb kBleuGris = CouleursPages::bleuGris;
} // namespace

// The widgets are created without a parent and get one when their row joins the card's layout.
// appliquer therefore comes last: showing a widget that still has no parent would open it as a
// window of its own. The last-scan card starts on an empty entry and stays hidden until a state
// brings a scan.
ScanContinuPanel::ScanContinuPanel(const EtatScanContinu& etat, ActionsScanContinu actions, QWidget* parent)
    : Card(parent), m_etat(etat), m_actions(std::move(actions)), m_chipEtat(new StatusChip),
      m_progression(new CircularProgress(20)), m_chipScans(new StatusChip), m_chipInconnus(new StatusChip),
      m_chipProduits(new StatusChip), m_chipDoublons(new StatusChip),
      m_carte(new ScanProduitFeedback(EntreeHistoriqueScan{})),
      m_aucunScan(new StyledLabel({}, StyledLabel::Role::Secondaire)), m_pause(new OutlinedButton),
      m_reprendre(new PrimaryButton), m_terminer(new PrimaryButton),
      m_annuler(new ZelvanButton(ZelvanButton::Genre::Texte)) {
    setObjectName(QStringLiteral("scan-continuous-panel"));
    setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    contenu()->setContentsMargins(16, 14, 16, 14);
    contenu()->setSpacing(10);

    auto* entete = new QHBoxLayout;
    m_chipEtat->setObjectName(QStringLiteral("scan-continuous-state"));
    m_progression->setObjectName(QStringLiteral("scan-continuous-busy"));
    entete->addWidget(m_chipEtat);
    entete->addWidget(m_progression);
    entete->addStretch(1);
    contenu()->addLayout(entete);

    auto* compteurs = new QHBoxLayout;
    compteurs->setSpacing(8);
    m_chipScans->setObjectName(QStringLiteral("scan-continuous-scans"));
    m_chipInconnus->setObjectName(QStringLiteral("scan-continuous-unknown"));
    m_chipProduits->setObjectName(QStringLiteral("scan-continuous-products"));
    m_chipDoublons->setObjectName(QStringLiteral("scan-continuous-duplicates"));
    m_chipScans->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    m_chipInconnus->setCouleur(QColor::fromRgb(ModuleTheme::warning));
    m_chipProduits->setCouleur(QColor::fromRgb(ModuleTheme::success));
    m_chipDoublons->setCouleur(QColor::fromRgb(kBleuGris));
    for (StatusChip* chip : {m_chipScans, m_chipInconnus, m_chipProduits, m_chipDoublons}) {
        compteurs->addWidget(chip);
    }
    compteurs->addStretch(1);
    contenu()->addLayout(compteurs);

    m_carte->setObjectName(QStringLiteral("scan-continuous-last"));
    m_aucunScan->setObjectName(QStringLiteral("scan-continuous-none"));
    contenu()->addWidget(m_carte);
    contenu()->addWidget(m_aucunScan);

    auto* boutons = new QHBoxLayout;
    boutons->setSpacing(10);
    m_pause->setObjectName(QStringLiteral("scan-continuous-pause"));
    m_pause->setIcone(Glyphes::Glyphe::Pause);
    m_reprendre->setObjectName(QStringLiteral("scan-continuous-resume"));
    m_reprendre->setIcone(Glyphes::Glyphe::Lecture);
    m_terminer->setObjectName(QStringLiteral("scan-continuous-finish"));
    m_terminer->setIcone(Glyphes::Glyphe::Valider);
    m_annuler->setObjectName(QStringLiteral("scan-continuous-undo"));
    m_annuler->setIcone(Glyphes::Glyphe::Retour);
    boutons->addWidget(m_pause);
    boutons->addWidget(m_reprendre);
    boutons->addWidget(m_terminer);
    boutons->addStretch(1);
    boutons->addWidget(m_annuler);
    contenu()->addLayout(boutons);

    // The action is named by a pointer to member and looked up in m_actions at each click, so
    // replacing the actions needs no new connection. An empty function is skipped, since calling
    // one would throw std::bad_function_call.
    auto relier = [this](ZelvanButton* bouton, std::function<void()> ActionsScanContinu::*action) {
        connect(bouton, &QPushButton::clicked, this, [this, action] {
            if (const auto& f = m_actions.*action) {
                f();
            }
        });
    };
    relier(m_pause, &ActionsScanContinu::pause);
    relier(m_reprendre, &ActionsScanContinu::reprendre);
    relier(m_terminer, &ActionsScanContinu::terminer);
    relier(m_annuler, &ActionsScanContinu::annulerDernierScan);
    connect(&LangueActive::notifier(), &LanguageNotifier::changed, this, [this] { appliquer(); });
    appliquer();
}

void ScanContinuPanel::setEtat(const EtatScanContinu& etat) {
    m_etat = etat;
    appliquer();
}

// Both members are replaced before the single refresh, because a button's enabled state comes from
// the actions and its visibility from the state. The overload without actions keeps the earlier
// callbacks.
void ScanContinuPanel::setEtat(const EtatScanContinu& etat, ActionsScanContinu actions) {
    m_etat = etat;
    m_actions = std::move(actions);
    appliquer();
}

void ScanContinuPanel::appliquer() {
    const EtatScanContinu& e = m_etat;
    // actif is tested first and wins over enPause: with actif false and enPause true the chip
    // reads as stopped, and the table below hides both Pause and Reprendre.
    if (!e.actif) {
        m_chipEtat->setText(Page::selon(QStringLiteral("Arrêté"), QStringLiteral("Stopped")));
        m_chipEtat->setCouleur(QColor::fromRgb(kBleuGris));
    } else if (e.enPause) {
        m_chipEtat->setText(Page::selon(QStringLiteral("En pause"), QStringLiteral("Paused")));
        m_chipEtat->setCouleur(QColor::fromRgb(ModuleTheme::warning));
    } else {
        m_chipEtat->setText(Page::selon(QStringLiteral("Actif"), QStringLiteral("Active")));
        m_chipEtat->setCouleur(QColor::fromRgb(ModuleTheme::success));
    }
    m_progression->setVisible(e.occupe);
    m_chipScans->setText(Page::selon(QStringLiteral("Scans : "), QStringLiteral("Scans: ")) +
                         QString::number(e.nombreScans));
    m_chipInconnus->setText(Page::selon(QStringLiteral("Inconnus : "), QStringLiteral("Unknown: ")) +
                            QString::number(e.nombreInconnus));
    m_chipProduits->setText(Page::selon(QStringLiteral("Produits : "), QStringLiteral("Products: ")) +
                            QString::number(e.nombreProduits));
    m_chipDoublons->setText(
        Page::selon(QStringLiteral("Doublons ignorés : "), QStringLiteral("Duplicates ignored: ")) +
        QString::number(e.nombreDoublons));
    m_chipDoublons->setVisible(e.nombreDoublons > 0);
    // Without a last scan the card keeps its previous entry but is hidden, and the "no scan" label
    // takes its place.
    if (e.dernierScan) {
        m_carte->setEntree(*e.dernierScan);
    }
    m_carte->setVisible(e.dernierScan.has_value());
    m_aucunScan->setText(
        Page::selon(QStringLiteral("Aucun scan effectué."), QStringLiteral("No scan performed.")));
    m_aucunScan->setVisible(!e.dernierScan);

    m_pause->setText(QStringLiteral("Pause"));
    m_reprendre->setText(Page::selon(QStringLiteral("Reprendre"), QStringLiteral("Resume")));
    m_terminer->setText(Page::selon(QStringLiteral("Terminer le scan"), QStringLiteral("Finish scanning")));
    m_annuler->setText(
        Page::selon(QStringLiteral("Annuler le dernier scan"), QStringLiteral("Undo last scan")));
    struct Bouton {
        ZelvanButton* bouton;
        bool visible;
        bool actif;
    };
    // For a paused scan with all four actions set, Pause is hidden while Reprendre, Terminer and
    // Annuler are visible and enabled. Annuler stays visible in every state and does not depend on
    // dernierScan: leaving annulerDernierScan empty is what disables it.
    const std::array<Bouton, 4> boutons{
        {{m_pause, e.actif && !e.enPause, static_cast<bool>(m_actions.pause)},
         {m_reprendre, e.actif && e.enPause, static_cast<bool>(m_actions.reprendre)},
         {m_terminer, e.actif, static_cast<bool>(m_actions.terminer)},
         {m_annuler, true, static_cast<bool>(m_actions.annulerDernierScan)}}};
    // A button that hides or is disabled while it holds the focus hands it to the one taking its
    // place (Pause and Reprendre), or gives it up: left to itself the focus would move on to the
    // next widget of the page, which scrolls the page there.
    QWidget* focus = QApplication::focusWidget();
    // This pass has to come before the one that hides and disables, because Qt moves the focus by
    // itself as soon as the focused widget becomes unusable. At most one row matches the focused
    // widget.
    for (const Bouton& b : boutons) {
        if (focus != b.bouton || (b.visible && b.actif)) {
            continue;
        }
        ZelvanButton* relais = b.bouton == m_pause       ? m_reprendre
                               : b.bouton == m_reprendre ? m_pause
                                                         : nullptr;
        const auto place = std::find_if(boutons.begin(), boutons.end(),
                                        [&](const Bouton& autre) { return autre.bouton == relais; });
        if (relais && place != boutons.end() && place->visible && place->actif) {
            // The counterpart may still be hidden from the previous state, and Qt gives the focus
            // at once only to a visible, enabled widget. Example: Pause has the focus and enPause
            // turns true; Reprendre is shown, enabled and focused here, then the loop below hides
            // Pause.
            relais->setVisible(true);
            relais->setEnabled(true);
            relais->setFocus(Qt::OtherFocusReason);
        } else {
            // Reached by Terminer and Annuler, which have no counterpart, and by Pause or
            // Reprendre when the scan stops, since both need actif.
            b.bouton->clearFocus();
        }
    }
    for (const Bouton& b : boutons) {
        b.bouton->setVisible(b.visible);
        b.bouton->setEnabled(b.actif);
    }
    // Runs last, once the buttons have their texts in the active language.
    for (ZelvanButton* bouton : {m_pause, m_reprendre, m_terminer, m_annuler}) {
        elargirPourLibelle(bouton);
    }
}

} // namespace zelvan
