// Counting by scan on the counting page: the single scans, the continuous session with its
// panel and history, the wedge reader, the camera and typed codes.
#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner_service.h"
#include "catalogue/session_scan_produit_controller.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "catalogue/ui/code_produit_inconnu_dialog.h"
#include "catalogue/ui/confirmer_fin_session_scan.h"
#include "catalogue/ui/scan_continu_panel.h"
#include "catalogue/ui/scan_en_tache.h"
#include "core/message_erreur_application_service.h"
#include "core/permissions_application.h"
#include "inventory/brouillon_scan_inventaire.h"
#include "inventory/inventaire_exception.h"
#include "inventory/inventaire_scan_continu_controller.h"
#include "inventory/inventaire_service.h"
#include "inventory/tableau_bord_inventaire.h"
#include "inventory/ui/ajouter_inventaire_page.h"
#include "inventory/ui/historique_scans_inventaire.h"
#include "inventory/ui/tableau_bord_inventaire_widget.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_dialog.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/search_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace zelvan {

namespace {

using GS = Glyphes::Glyphe;

// Tells whoever listens that the session changed; emitted on the page's thread only.
class RelaisSessionScan : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notifier() { emit changed(); }
signals:
    void changed();
};

// "Saisir un code produit": one field, "Annuler" and "Ajouter"; the text comes back trimmed.
class SaisieCodeInventaireDialog : public FormDialog {
public:
    explicit SaisieCodeInventaireDialog(QWidget* parent)
        : FormDialog(QStringLiteral("inventory-scan-manual-dialog"),
                     Page::selon("Saisir un code produit", "Enter product code"), 360, parent) {
        m_champ = new TextField;
        m_champ->setObjectName(QStringLiteral("inventory-scan-manual-code"));
        m_champ->setLibelle(QStringLiteral("Code"));
        corps()->addWidget(m_champ);
        setBoutons(QStringLiteral("inventory-scan-manual-cancel"), Page::selon("Annuler", "Cancel"),
                   QStringLiteral("inventory-scan-manual-add"), Page::selon("Ajouter", "Add"));
        validerSurEntree(m_champ);
        m_champ->lineEdit()->setFocus();
    }
    // The text is stored before accept(), because the handler connected to the accepted signal
    // reads texte() at once. Blank input is not refused here: it closes the dialog as an accepted
    // one, and saisieManuelle drops the empty text.
    void valider() override {
        m_texte = m_champ->text().trimmed();
        accept();
    }
    const QString& texte() const { return m_texte; }
    TextField* champ() const { return m_champ; }

private:
    TextField* m_champ;
    QString m_texte;
};

// The separator belongs to the translated part because French puts a space before the colon and
// English does not: a product named Riz gives "Riz : comptage augmenté de 1." or "Riz: count
// increased by 1."
QString messageCompte(const QString& nom) {
    return nom + Page::selon(" : comptage augmenté de 1.", ": count increased by 1.");
}

QString messageSessionTerminee() {
    return Page::selon("Session de scan terminée. Le brouillon d’inventaire a été conservé.",
                       "Scan session ended. The inventory draft was kept.");
}

} // namespace

// True implies that m_scan is set, so callers may dereference it after this test. It is evaluated
// anew at each call, so a draft that stops being modifiable or a lost permission takes the scan
// controls away at the next refresh.
bool AjouterInventairePage::scanDisponible() const {
    return m_scan && modifiable() &&
           m_services.securite.peut(PermissionsApplication::codesProduitsUtiliserInventaire);
}

// Builds the scan objects in the order of their dependencies: the product scan session first, then
// the draft, then the controller that is given the session and the draft's callbacks. Without
// m_scan nothing is created, which is why the other methods test m_scan or m_scanContinu before
// using them.
void AjouterInventairePage::construireScan() {
    if (!m_scan)
        return;
    m_sessionScan = std::make_unique<SessionScanProduitController>(
        m_scan->codes, m_scan->feedback, m_scan->monotone ? *m_scan->monotone : m_monotoneSysteme);
    chargerReglagesScanEnTache(this, *m_sessionScan, m_scan->parametres);
    // The page keeps the settings too: the default scanner and whether it starts continuous.
    ParametresScannerService& parametres = m_scan->parametres;
    // The job captures the settings service and not the page, so the worker touches no widget. The
    // result handler calls retraduireScan, which dereferences both header actions, so it must not
    // run before the end of this function has created them.
    BackgroundTask::lancer<ParametresScanner>(
        this, [&parametres] { return parametres.charger(); },
        [this](const ParametresScanner& p) {
            m_parametresScanner = p;
            retraduireScan();
        },
        {});
    m_brouillonScan = std::make_unique<BrouillonScanInventaire>(m_services.inventaires, m_inventaireId);
    m_scanContinu = std::make_unique<InventaireScanContinuController>(
        *m_sessionScan, m_inventaireId, m_brouillonScan->rappels(), m_services.securite, m_scan->horloge);
    // A step run on the worker tells its change from there: the page looks once it is back.
    connect(
        m_scanContinu.get(), &InventaireScanContinuController::changed, this,
        [this] {
            // A change that arrives during a step is skipped, since etapeSession refreshes the
            // page itself when the step ends. One delivered after that only repeats the refresh.
            if (!m_operation)
                rafraichirSessionScan();
        },
        Qt::QueuedConnection);
    // Parented to the page and handed to the camera opening in scannerContinu. etapeSession fires
    // it after each step, once the page's own figures are up to date, so a listener reads the new
    // state.
    m_relaisScan = new RelaisSessionScan(this);

    m_actionCompterScan =
        m_cadre->addAction(QStringLiteral("inventory-count-by-scan"), Glyphes::icone(GS::Scanner, Qt::white),
                           selon("Compter par scan", "Count by scan"), [this] { compterParScan(); });
    m_actionComptageContinu = m_cadre->addAction(
        QStringLiteral("inventory-count-continuous"), Glyphes::icone(GS::ScannerQr, Qt::white),
        selon("Comptage continu", "Continuous counting"), [this] { scannerContinu(); });
}

// Builds the controls bare: the panel starts with an empty state and the buttons have no text. The
// call to retraduireScan near the end fills in both, since it finishes with rafraichirSessionScan,
// so it has to come after the buttons and the history exist.
void AjouterInventairePage::construireZoneScan() {
    // Built in its place, inside the header's band, as the header is.
    auto* place = new QVBoxLayout(m_placeScan);
    place->setContentsMargins(0, 0, 0, 0);
    m_zoneScan = new QWidget(m_placeScan);
    place->addWidget(m_zoneScan);
    auto* v = new QVBoxLayout(m_zoneScan);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    ActionsScanContinu aucune;
    m_panneau = new ScanContinuPanel(EtatScanContinu{}, aucune, m_zoneScan);
    m_panneau->setObjectName(QStringLiteral("inventory-scan-panel"));
    v->addWidget(m_panneau);
    auto* boutons = new QHBoxLayout;
    boutons->setSpacing(8);
    m_demarrerScan = new PrimaryButton;
    m_demarrerScan->setObjectName(QStringLiteral("inventory-scan-start"));
    m_cameraScan = new OutlinedButton;
    m_cameraScan->setObjectName(QStringLiteral("inventory-scan-camera"));
    m_saisieScan = new OutlinedButton;
    m_saisieScan->setObjectName(QStringLiteral("inventory-scan-manual"));
    boutons->addWidget(m_demarrerScan);
    boutons->addWidget(m_cameraScan);
    boutons->addWidget(m_saisieScan);
    boutons->addStretch(1);
    v->addLayout(boutons);
    // The history lives in m_haut and not in m_zoneScan, so hiding the scan area does not hide it:
    // rafraichirSessionScan has to hide it separately.
    m_historique = new HistoriqueScansInventaire(m_haut);
    m_historique->hide();
    // The cast is unchecked: the layout of m_haut has to stay a QVBoxLayout.
    static_cast<QVBoxLayout*>(m_haut->layout())->addWidget(m_historique);

    connect(m_demarrerScan, &QPushButton::clicked, this, &AjouterInventairePage::demarrerSessionScan);
    connect(m_cameraScan, &QPushButton::clicked, this, &AjouterInventairePage::scannerContinu);
    connect(m_saisieScan, &QPushButton::clicked, this, &AjouterInventairePage::saisieManuelle);
    retraduireScan();
    m_placeScan->ensurePolished();
    m_historique->ensurePolished();
}

void AjouterInventairePage::retraduireScan() {
    if (!m_scan)
        return;
    m_actionCompterScan->setToolTip(selon("Compter par scan", "Count by scan"));
    m_actionCompterScan->setAccessibleName(m_actionCompterScan->toolTip());
    m_actionComptageContinu->setToolTip(selon("Comptage continu", "Continuous counting"));
    m_actionComptageContinu->setAccessibleName(m_actionComptageContinu->toolTip());
    // The header actions are created by construireScan and the scan area only by
    // construireZoneScan. Between the two, a language change or the loaded settings can reach this
    // point, where the buttons and the history do not exist yet.
    if (!m_zoneScan) {
        rafraichirSessionScan();
        return;
    }
    m_demarrerScan->setText(m_parametresScanner.modeScanContinuParDefaut
                                ? selon("Démarrer le scan continu", "Start continuous scan")
                                : selon("Démarrer", "Start"));
    m_demarrerScan->setAccessibleName(m_demarrerScan->text());
    m_cameraScan->setText(selon("Scanner caméra", "Camera scanner"));
    m_cameraScan->setAccessibleName(m_cameraScan->text());
    m_saisieScan->setText(selon("Saisie manuelle", "Manual entry"));
    m_saisieScan->setAccessibleName(m_saisieScan->text());
    m_historique->retraduire();
    rafraichirSessionScan();
}

bool AjouterInventairePage::lecteurClavierActif() const {
    // The reader is heard for the whole session, paused or busy with a scan too: a code read
    // then is answered ("Le comptage continu est en pause.", "Scan en cours : code ignoré.")
    // rather than dropped, and its keys never reach the focused widget, where Enter would
    // open the current line's count.
    return scanDisponible() && m_scanContinu && m_scanContinu->session().actif;
}

// Called twice by rafraichirSessionScan, with true before it changes the controls and with false
// after. The first call parks the focus and remembers the control, the second gives it back. The
// control stays remembered over several refreshes while a step runs, because a focus already
// parked outside the area does not overwrite m_focusScan.
void AjouterInventairePage::garderFocusScan(bool avantMiseAJour) {
    if (!m_zoneScan)
        return;
    // The window's own focus widget, which it gives the focus back to once active again: a
    // dialog that has just closed leaves the window inactive for a moment.
    QWidget* focus = window()->focusWidget();
    if (avantMiseAJour) {
        // An update may hide or disable the focused control ("Démarrer" once the session runs,
        // a button while a step is applied); the focus would then pass to the next widget of
        // the chain, often a text field of the header, where the wedge reader is deaf, and the
        // header's band would scroll away from the panel to show it. It waits on the lines.
        if (focus && m_zoneScan->isAncestorOf(focus)) {
            m_focusScan = focus;
            // The page itself is the fallback when the list is not shown, since a hidden view
            // could not hold the focus.
            QWidget* attente =
                m_liste->vueListe()->isVisibleTo(this) ? static_cast<QWidget*>(m_liste->vueListe()) : this;
            attente->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // Back to the control once it answers again, unless the user put the focus elsewhere.
    if (m_operation || !m_focusScan)
        return;
    // Cleared whether or not the focus is given back, so there is one attempt for each parking.
    // After a click on "Démarrer" the button is hidden by the running session, the test below
    // fails and the focus stays on the lines.
    const QPointer<QWidget> avant = std::exchange(m_focusScan, nullptr);
    // The focus counts as still parked when it is on the list, on the page or nowhere. On any
    // other widget the user has moved on, and taking the focus back would interrupt the typing
    // there.
    const bool enAttente = focus == m_liste->vueListe() || focus == this || !focus;
    if (avant && enAttente && avant->isEnabled() && avant->isVisibleTo(this))
        avant->setFocus(Qt::OtherFocusReason);
}

// Recomputes every scan control from the session, the permissions and m_operation instead of
// adjusting single widgets, so it can be called after any change and repeated without harm. It has
// to follow each change of m_operation, or the controls keep the enabled state of the previous
// step.
void AjouterInventairePage::rafraichirSessionScan() {
    if (!m_scan)
        return;
    garderFocusScan(true);
    const bool disponible = scanDisponible();
    if (m_zoneScan) {
        m_placeScan->setVisible(disponible);
        if (!disponible)
            m_historique->hide();
    }
    m_actionCompterScan->setVisible(disponible);
    m_actionComptageContinu->setVisible(disponible);
    m_actionCompterScan->setEnabled(!m_operation);
    m_actionComptageContinu->setEnabled(!m_operation);
    // Done before the early return below, so that the reader is also switched off when scanning
    // has just become unavailable.
    if (m_lecteur)
        m_lecteur->setActif(lecteurClavierActif());
    if (!disponible || !m_zoneScan)
        return;
    const SessionInventaireScan& s = m_scanContinu->session();
    EtatScanContinu etat;
    etat.actif = s.actif;
    etat.enPause = s.enPause;
    // Busy covers both a step of the page and a lookup that the controller reports itself.
    etat.occupe = m_operation || m_scanContinu->rechercheEnCours();
    etat.nombreScans = static_cast<int>(s.nombreScansReussis);
    etat.nombreInconnus = static_cast<int>(s.nombreCodesInconnus);
    etat.nombreProduits = static_cast<int>(s.nombreProduitsDistincts);
    etat.nombreDoublons = static_cast<int>(s.nombreDoublonsIgnores);
    etat.dernierScan = s.dernierScan;
    ActionsScanContinu actions;
    // During a step the actions stay empty. terminerSessionScan does not test m_operation itself,
    // so this is what keeps the panel from ending the session in the middle of a write.
    if (!m_operation) {
        if (s.actif && !s.enPause)
            actions.pause = [this] { mettreEnPauseSessionScan(); };
        if (s.actif && s.enPause)
            actions.reprendre = [this] { reprendreSessionScan(); };
        if (s.actif)
            actions.terminer = [this] { terminerSessionScan(true); };
        // One undo action serves both kinds of scan: annulerDernierScan tries the session first
        // and falls back to the remembered single scan. It can therefore be offered with no
        // session running.
        if (m_scanContinu->peutAnnulerDernierScan() || m_dernierScanUnique)
            actions.annulerDernierScan = [this] { annulerDernierScan(); };
    }
    // The actions change with the session's state; the panel takes them in place.
    m_panneau->setEtat(etat, std::move(actions));
    m_demarrerScan->setVisible(!s.actif);
    m_demarrerScan->setEnabled(!m_operation);
    // Both buttons need a session that is active, not paused and not busy. The header's continuous
    // action has no such condition, because scannerContinu starts a session when there is none.
    const bool enMarche = s.actif && !s.enPause && !m_operation;
    m_cameraScan->setEnabled(enMarche);
    m_saisieScan->setEnabled(enMarche);

    HistoriqueScansInventaire::Actions historique;
    // Undo and correction change the draft and need the right to execute an inventory. Viewing a
    // line changes nothing, so it is offered without that right.
    const bool executer = m_services.securite.peut(InventaireService::permissionExecuter());
    if (executer) {
        historique.annuler = [this](const EvenementInventaireScan& e) { annulerEvenementScan(e); };
        historique.corriger = [this](const EvenementInventaireScan& e) { corrigerDepuisHistorique(e); };
    }
    historique.voirLigne = [this](const EvenementInventaireScan& e) { voirLigneHistorique(e); };
    if (m_services.securite.peut(PermissionsApplication::codesProduitsScanner) &&
        m_services.securite.peut(PermissionsApplication::codesProduitsUtiliserInventaire))
        historique.scannerNouveau = [this](const EvenementInventaireScan& e) { scannerDepuisHistorique(e); };
    m_historique->setVisible(disponible && !s.evenements.isEmpty());
    m_historique->afficher(s.evenements, std::move(historique));
    // The dashboard's scan tile follows the session's counters; its line figures are the
    // lines' own and are computed again only when the lines change.
    m_tableau.scans = {s.nombreScansReussis, s.nombreProduitsDistincts, s.nombreCodesInconnus,
                       s.nombreDoublonsIgnores};
    // Shows the stored m_tableau again with only its scan counters replaced, so a refresh does not
    // walk the lines. The height is planned afterwards because the panel and the history may just
    // have appeared or gone.
    m_tableauBord->afficher(m_tableau, m_tableau.valeursVisibles, m_filtre);
    planifierHauteurHaut();
    garderFocusScan(false);
}

void AjouterInventairePage::majOccupation() {
    // While a scan is applied only the busy marks change: the lines are shown again once, when
    // it is back.
    m_occupe->setVisible(m_operation);
    m_valider->setEnabled(!m_operation);
    m_ajouter->setEnabled(!m_operation);
}

// Takes the line changes the draft has gathered and brings m_lignes, the dashboard and the list
// into step with them. With three changes, an edit, an added line and another edit, the first is
// replaced in the list, the second asks for a rebuild, and the third updates only m_lignes and the
// dashboard because majListe will show it.
void AjouterInventairePage::reprendreLignesDuBrouillon() {
    if (!m_brouillonScan)
        return;
    assurerConstruction();
    // A scan changes a line or two of thousands: they are carried into the page's lines, its
    // dashboard and its list one by one. Only a line added or removed, or one that enters or
    // leaves the filter, builds the list again.
    bool reconstruire = false;
    const QString cle = m_recherche->text().trimmed().toLower();
    for (const ChangementLigneBrouillon& c : m_brouillonScan->prendreChangements()) {
        // A change without an after state is a removal, so its product is read from the before
        // state. Each change must therefore carry at least one of the two.
        const qint64 produitId = c.apres ? c.apres->produitId : c.avant->produitId;
        qsizetype rang = -1;
        for (qsizetype i = 0; rang < 0 && i < m_lignes.size(); ++i) {
            if (m_lignes.at(i).produitId == produitId)
                rang = i;
        }
        // The old value is copied from the page's own line, before it is overwritten, and not
        // taken from the change. The dashboard has to give back exactly what it counted for that
        // line, which is the page's copy; a product not found here has nothing to give back.
        const std::optional<DetailInventaire> avant =
            rang >= 0 ? std::optional<DetailInventaire>(m_lignes.at(rang)) : std::nullopt;
        if (c.apres && rang >= 0) {
            m_lignes[rang] = *c.apres;
        } else if (c.apres) {
            m_lignes.append(*c.apres);
            reconstruire = true;
        } else if (rang >= 0) {
            m_lignes.removeAt(rang);
            reconstruire = true;
        }
        TableauBordInventaireService::remplacerLigne(m_tableau, m_couts, avant, c.apres);
        // Once a rebuild is due the model is no longer touched line by line. A false answer from
        // remplacerLigne also means that the line cannot be replaced in place and asks for the
        // rebuild.
        if (!reconstruire && c.apres)
            reconstruire =
                !m_modele->remplacerLigne(*c.apres, ligneVisible(*c.apres, m_filtre, cle, m_misEnEvidence));
    }
    m_tableauBord->afficher(m_tableau, m_tableau.valeursVisibles, m_filtre);
    if (reconstruire)
        majListe();
}

// Runs travail on the worker, then the end block and finally succes or echec on the page's thread.
// travail must not touch the page or its widgets; the callers give it a controller pointer and
// copied values. Without echec, an exception is shown as a user message.
void AjouterInventairePage::etapeSession(std::function<void()> travail, std::function<void()> succes,
                                         std::function<void(std::exception_ptr)> echec) {
    // A scan already marked busy while its code was looked up shows nothing new here.
    if (!m_operation) {
        m_operation = true;
        majOccupation();
        rafraichirSessionScan();
    }
    // Runs after success and after failure alike, so a failed write does not leave the page busy.
    // m_operation is cleared first because majOccupation and rafraichirSessionScan read it, and
    // the focus is given back only once it is false. The relay comes last, so that its listeners
    // find the lines already updated.
    const auto fin = [this] {
        m_operation = false;
        // The busy marks go with the write: else "Valider" and "Ajouter" stay disabled after it.
        majOccupation();
        reprendreLignesDuBrouillon();
        rafraichirSessionScan();
        static_cast<RelaisSessionScan*>(m_relaisScan)->notifier();
    };
    BackgroundTask::lancer(
        this, std::move(travail),
        [fin, succes] {
            fin();
            // Called after the end block, so the callback finds the page free again and the new
            // lines in place, and may start another step.
            if (succes)
                succes();
        },
        [this, fin, echec](std::exception_ptr e) {
            fin();
            if (echec)
                echec(e);
            else
                message(MessageErreurApplicationService::pourUtilisateur(e), false);
        });
}

// Reports failure by message and not by a return value, so a caller that needs the session tests
// session().actif afterwards. It leaves a paused session as it is: resuming is up to
// reprendreSessionScan.
void AjouterInventairePage::demarrerSessionScan() {
    if (!scanDisponible() || m_operation || m_scanContinu->session().actif)
        return;
    try {
        m_scanContinu->demarrer();
    } catch (...) {
        message(MessageErreurApplicationService::pourUtilisateur(std::current_exception()), false);
    }
    rafraichirSessionScan();
}

void AjouterInventairePage::mettreEnPauseSessionScan() {
    if (!m_scanContinu || m_operation)
        return;
    m_scanContinu->mettreEnPause();
    rafraichirSessionScan();
}

void AjouterInventairePage::reprendreSessionScan() {
    if (!m_scanContinu || m_operation)
        return;
    m_scanContinu->reprendre();
    rafraichirSessionScan();
}

// Chooses the way of scanning from the settings. Until they have been loaded, m_parametresScanner
// holds its initial value and that decides.
void AjouterInventairePage::compterParScan() {
    if (!scanDisponible() || m_operation)
        return;
    switch (m_parametresScanner.scannerParDefaut) {
    case ScannerParDefaut::manuel:
        // If the start fails, saisieManuelle finds no active session and asks the user to start
        // one instead of opening the dialog.
        demarrerSessionScan();
        saisieManuelle();
        return;
    case ScannerParDefaut::hid:
        // Nothing is opened for this reader: the refresh at the end of demarrerSessionScan turns
        // the keyboard listener on when the session is active.
        demarrerSessionScan();
        MessageBar::show(this,
                         selon("Lecteur HID prêt. Scannez un code puis validez avec Entrée.",
                               "HID reader ready. Scan a code, then confirm with Enter."),
                         MessageBar::Kind::Information);
        return;
    case ScannerParDefaut::camera:
        break;
    }
    if (m_parametresScanner.modeScanContinuParDefaut)
        scannerContinu();
    else
        scannerUnique();
}

// Reads one code without starting a session. If a session is already running, traiterCodeScanne
// counts the code in it all the same, with its journal and its undo.
void AjouterInventairePage::scannerUnique() {
    if (!scanDisponible() || m_operation || !m_scan->ouvertures.scannerCode)
        return;
    QPointer<AjouterInventairePage> page(this);
    // The answer comes back through a callback, by which time the page may be gone, hence the
    // guarded pointer. An empty result means that no code was read, and nothing is counted.
    m_scan->ouvertures.scannerCode(this, [page](std::optional<ScanCodeProduitResultat> lu) {
        if (page && lu)
            page->traiterCodeScanne(lu->code, lu->source);
    });
}

// Opens the camera on top of the session, starting one if needed. Codes read there go through
// traiterCodeScanne like those of the other sources, and each answer tells the scanner whether the
// code was counted.
void AjouterInventairePage::scannerContinu() {
    if (!scanDisponible() || m_operation || !m_scan->ouvertures.scannerContinu)
        return;
    demarrerSessionScan();
    // demarrerSessionScan may have failed and shown its message; the camera must not open over a
    // session that does not exist.
    if (!m_scanContinu->session().actif)
        return;
    QPointer<AjouterInventairePage> page(this);
    // Above the picture, the dashboard in its compact form, without values.
    const auto resume = [page]() -> QWidget* {
        // Created without a parent, so whoever calls this function has to take the widget over. If
        // the page is gone the widget is still returned, but empty.
        auto* widget = new TableauBordInventaireWidget(true);
        if (page)
            widget->afficher(page->m_tableau, false, page->m_filtre);
        return widget;
    };
    const auto surScan = [page](const ScanCodeProduitResultat& lu,
                                OuverturesScanInventaire::Reponse reponse) {
        // The scanner is given a refusal even when the page no longer exists, so that it is not
        // left waiting for a reply.
        if (!page) {
            reponse(false);
            return;
        }
        page->traiterCodeScanne(lu.code, lu.source, [reponse](bool ajoute) { reponse(ajoute); });
    };
    m_scan->ouvertures.scannerContinu(this, surScan, m_relaisScan, resume, [page](bool termine) {
        // Closing the camera without ending leaves the session active, so counting can go on with
        // the reader or typed codes. When the user does end it there, the session is stopped
        // directly, without the confirmation that terminerSessionScan asks for.
        if (!page || !termine || !page->m_scanContinu)
            return;
        page->m_scanContinu->arreter();
        page->rafraichirSessionScan();
        MessageBar::show(page, messageSessionTerminee(), MessageBar::Kind::Success);
    });
}

void AjouterInventairePage::saisieManuelle() {
    if (!scanDisponible())
        return;
    const SessionInventaireScan& s = m_scanContinu->session();
    // A session is required because a typed code would otherwise be counted as a single scan. The
    // check is made when the dialog opens; traiterCodeScanne tests the page again when the code is
    // accepted, since a step may have started meanwhile.
    if (!s.actif || s.enPause) {
        message(selon("Démarrez ou reprenez le comptage continu.", "Start or resume continuous counting."),
                false);
        return;
    }
    auto* dialogue = new SaisieCodeInventaireDialog(this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AjouterInventairePage> page(this);
    // The raw dialog pointer is still valid here: Qt emits accepted before the deferred deletion
    // asked for by WA_DeleteOnClose takes place.
    connect(dialogue, &QDialog::accepted, this, [page, dialogue] {
        if (page && !dialogue->texte().isEmpty())
            page->traiterCodeScanne(dialogue->texte(), SourceScanProduit::manuel);
    });
    dialogue->open();
}

// Common entry for codes from the camera and the typed dialog. fin receives true only when the
// count was increased; a refusal, a duplicate, an unknown code or an error gives false.
void AjouterInventairePage::traiterCodeScanne(const QString& code, SourceScanProduit source,
                                              std::function<void(bool)> fin) {
    // Lets callers leave fin empty, so the two paths below can call it without testing it each
    // time.
    const auto finir = [fin](bool ajoute) {
        if (fin)
            fin(ajoute);
    };
    if (!scanDisponible()) {
        finir(false);
        return;
    }
    // One code at a time, whatever its source: a code read meanwhile is said to be ignored.
    if (m_operation) {
        message(selon("Scan en cours : code ignoré.", "Scan in progress: code ignored."), false);
        finir(false);
        return;
    }
    // A paused session is still active, so its codes take the session path and are answered by
    // avantRecherche. They are not counted as single scans behind the user's back.
    if (m_scanContinu->session().actif)
        traiterCodeSession(code, source, finir, true);
    else
        traiterCodeUnique(code, source, finir);
}

// Handles a code in three stages: an immediate answer from the controller, a lookup in the
// background, then a write through etapeSession when a product was found. m_operation stays set
// from the lookup to the end of the write, so no second code can slip in between.
void AjouterInventairePage::traiterCodeSession(const QString& code, SourceScanProduit source,
                                               std::function<void(bool)> fin, bool avecMessage) {
    std::optional<ResultatScanProduit> immediat;
    try {
        // A result returned here is final and needs no lookup, so it is shown and the code ends
        // uncounted. An empty one means that the code has to be looked up.
        immediat = m_scanContinu->avantRecherche(code, source);
    } catch (...) {
        message(MessageErreurApplicationService::pourUtilisateur(std::current_exception()), false);
        fin(false);
        return;
    }
    if (immediat) {
        if (avecMessage)
            message(immediat->message, false);
        rafraichirSessionScan();
        fin(false);
        return;
    }
    m_operation = true;
    majOccupation();
    rafraichirSessionScan();
    QPointer<AjouterInventairePage> page(this);
    lancerScanEnTache(
        this, *m_sessionScan, m_sessionScan->preparer(code, source),
        [page, code, source, fin, avecMessage](const ResultatScanProduit& resultat) {
            if (!page)
                return;
            AjouterInventairePage* p = page;
            // All three conditions are needed for a write: a found product that is a duplicate is
            // only recorded by the code further down, without increasing the count.
            if (resultat.statut == StatutScanProduit::trouve && resultat.produit && !resultat.estDoublon) {
                const QString nom = resultat.produit->nom;
                // Taken out of the page so that the worker calls the controller without reading
                // the page's members.
                InventaireScanContinuController* controleur = p->m_scanContinu.get();
                p->etapeSession([controleur, resultat] { controleur->enregistrerResultat(resultat); },
                                [page, nom, fin, avecMessage] {
                                    if (page && avecMessage)
                                        page->message(messageCompte(nom), true);
                                    fin(true);
                                },
                                [page, fin](std::exception_ptr e) {
                                    if (page)
                                        page->message(MessageErreurApplicationService::pourUtilisateur(e),
                                                      false);
                                    fin(false);
                                });
                return;
            }
            // Nothing is written for a code that found no product: the journal takes it here.
            p->m_operation = false;
            // This runs on the page's thread and outside etapeSession. m_operation is already
            // cleared at this point, so the two calls after it enable the controls again.
            p->m_scanContinu->enregistrerResultat(resultat);
            p->majOccupation();
            p->rafraichirSessionScan();
            if (resultat.statut == StatutScanProduit::inconnu && !resultat.estDoublon) {
                // The scanner gets its refusal before the dialog opens, so it does not wait for
                // the user's choice. That is why the recount below is given an empty callback: fin
                // has already been used for this code.
                fin(false);
                p->codeInconnu(code, [page, code, source](std::optional<Produit> cree) {
                    if (!page || !cree)
                        return;
                    // The same code was read a moment ago. Without this reset the second pass
                    // could take it for a repeated read and ignore it as a duplicate.
                    page->m_sessionScan->reinitialiserAntiRebond();
                    // Goes through the whole path again, so the new product is found by its code
                    // and the scan enters the session's journal. Messages are off for this pass,
                    // except for an exception, which is still shown.
                    page->traiterCodeSession(
                        code, source, [](bool) {}, false);
                });
                return;
            }
            if (!resultat.estDoublon && avecMessage)
                p->message(resultat.message, false);
            fin(false);
        });
}

// Offers the choices for an unknown code and reports through cree: the product when one was
// created, empty when the user gave up, chose to retry or chose anything else. If the page is
// gone, cree is not called.
void AjouterInventairePage::codeInconnu(const QString& code,
                                        std::function<void(std::optional<Produit>)> cree) {
    const bool peutCreer =
        m_services.securite.peut(PermissionsApplication::produitsCreer) && m_scan->ouvertures.creerProduit;
    QPointer<AjouterInventairePage> page(this);
    CodeProduitInconnuDialog::afficher(
        this, peutCreer, code, [page, code, cree](std::optional<ActionCodeProduitInconnu> choix) {
            if (!page)
                return;
            // Retrying does not look the code up again. It only clears the repeat guard, so that
            // the user's next read of the same code is accepted at once.
            if (choix == ActionCodeProduitInconnu::ressayer) {
                page->m_sessionScan->reinitialiserAntiRebond();
                cree(std::nullopt);
                return;
            }
            // An empty choice, from a dialog closed without one, also differs from creerProduit
            // and ends here.
            if (choix != ActionCodeProduitInconnu::creerProduit) {
                cree(std::nullopt);
                return;
            }
            page->m_scan->ouvertures.creerProduit(page, code, [page, cree](std::optional<Produit> produit) {
                if (!page)
                    return;
                // The product joins the page's products, so that it may be counted and corrected.
                if (produit && produit->actif)
                    page->m_produits << *produit;
                // The draft gets the extended product list before cree runs, because cree may
                // count the new product straight away.
                if (page->m_brouillonScan)
                    page->m_brouillonScan->setProduitsActifs(page->m_produits);
                // Passed on even when empty, so a cancelled creation still lets the caller finish.
                cree(produit);
            });
        });
}

// Counts a code outside any session: looks it up, offers to create an unknown product, then hands
// the product to compterProduitUnique. Nothing goes into the session's journal; the undo relies on
// m_dernierScanUnique instead.
void AjouterInventairePage::traiterCodeUnique(const QString& code, SourceScanProduit source,
                                              std::function<void(bool)> fin) {
    // A session that ended paused the product scan session; a single scan is not part of it.
    m_sessionScan->reprendre();
    m_operation = true;
    majOccupation();
    rafraichirSessionScan();
    QPointer<AjouterInventairePage> page(this);
    lancerScanEnTache(this, *m_sessionScan, m_sessionScan->preparer(code, source),
                      [page, code, fin](const ResultatScanProduit& resultat) {
                          if (!page)
                              return;
                          // Released between the lookup and the write, because the unknown code
                          // dialog may stay open in between. compterProduitUnique sets it again
                          // for its own write.
                          page->m_operation = false;
                          page->afficher();
                          page->rafraichirSessionScan();
                          if (resultat.estDoublon) {
                              fin(false);
                              return;
                          }
                          if (resultat.statut == StatutScanProduit::inconnu) {
                              const QString texte = resultat.message;
                              page->codeInconnu(code, [page, fin, texte](std::optional<Produit> cree) {
                                  if (!page)
                                      return;
                                  // The created product is counted directly, with no second
                                  // lookup, so the repeat guard plays no part here.
                                  if (cree) {
                                      page->compterProduitUnique(*cree, fin);
                                      return;
                                  }
                                  page->message(texte, false);
                                  fin(false);
                              });
                              return;
                          }
                          // An inactive product is refused with the lookup's own message, even
                          // though its code is known.
                          if (!resultat.produit || !resultat.produit->actif) {
                              page->message(resultat.message, false);
                              fin(false);
                              return;
                          }
                          page->compterProduitUnique(*resultat.produit, fin);
                      });
}

// Adds one to the product's line, creating the line first if the draft has none, and remembers
// what is needed to undo it. The existing line is copied before the task starts, so the worker
// does not read m_lignes.
void AjouterInventairePage::compterProduitUnique(const Produit& produit, std::function<void(bool)> fin) {
    std::optional<DetailInventaire> ligne;
    for (const DetailInventaire& d : std::as_const(m_lignes)) {
        // A product without an id matches no line and so takes the creation path.
        if (produit.id && d.produitId == *produit.id) {
            ligne = d;
            break;
        }
    }
    InventaireService& service = m_services.inventaires;
    const qint64 id = m_inventaireId;
    m_operation = true;
    afficher();
    rafraichirSessionScan();
    QPointer<AjouterInventairePage> page(this);
    BackgroundTask::lancer<DernierScanUnique>(
        this,
        [&service, id, produit, ligne] {
            DetailInventaire d = ligne ? *ligne : service.ajouterProduit(id, produit);
            // Empty both for a line just created and for one not counted yet. ligneCreee, stored
            // beside it, tells the two apart when the scan is undone.
            const std::optional<double> avant = ligne ? d.stockPhysique : std::nullopt;
            // A line counted at 4 goes to 5, and one without a count goes to 1. The observation is
            // passed back unchanged.
            service.modifierComptage(*d.id, avant.value_or(0) + 1, d.observation);
            return DernierScanUnique{*d.id, avant, !ligne};
        },
        [page, produit, fin](const DernierScanUnique& dernier) {
            if (!page)
                return;
            page->m_operation = false;
            // Stored before the refresh below, which offers the undo action only if it is set. A
            // later single scan overwrites it, so only the last one can be undone.
            page->m_dernierScanUnique = dernier;
            page->charger(false);
            page->rafraichirSessionScan();
            MessageBar::showWithAction(page, messageCompte(produit.nom), MessageBar::Kind::Info,
                                       Page::selon("Annuler", "Cancel"), [page] {
                                           if (page)
                                               page->annulerDernierScan();
                                       });
            fin(true);
        },
        [page, fin](std::exception_ptr e) {
            if (!page)
                return;
            page->m_operation = false;
            page->afficher();
            page->rafraichirSessionScan();
            page->message(MessageErreurApplicationService::pourUtilisateur(e), false);
            fin(false);
        });
}

// Serves the panel and the message bar. As long as the session has a scan to undo, that one goes
// first, even if a single scan is also remembered.
void AjouterInventairePage::annulerDernierScan() {
    if (!m_scanContinu || m_operation)
        return;
    if (m_scanContinu->peutAnnulerDernierScan()) {
        InventaireScanContinuController* controleur = m_scanContinu.get();
        QPointer<AjouterInventairePage> page(this);
        etapeSession(
            [controleur] {
                // The controller says by false that the undo is no longer possible. Throwing turns
                // this into a failed step, and etapeSession shows the text since no error handler
                // is given.
                if (!controleur->annulerDernierScan())
                    throw InventaireException(Page::selon(
                        "Cette action ne peut plus être annulée car la quantité a été modifiée ensuite.",
                        "This action can no longer be undone because the quantity was changed afterwards."));
            },
            {});
        return;
    }
    annulerScanUnique();
}

void AjouterInventairePage::annulerScanUnique() {
    if (!m_dernierScanUnique || m_operation || !modifiable())
        return;
    const DernierScanUnique dernier = *m_dernierScanUnique;
    // Looked up for its present observation, which modifierComptage takes along with the quantity.
    // Restoring the count thus keeps a remark typed since the scan.
    std::optional<DetailInventaire> ligne;
    for (const DetailInventaire& d : std::as_const(m_lignes)) {
        if (d.id && *d.id == dernier.ligneId)
            ligne = d;
    }
    InventaireService& service = m_services.inventaires;
    const qint64 id = m_inventaireId;
    // Forgotten before the write starts, so a second press cannot undo the same scan twice. It is
    // not put back if the write fails.
    m_dernierScanUnique.reset();
    // The line goes back as it was: gone when the scan created it, not counted when it was not.
    operation([&service, id, dernier, ligne] {
        // A line the scan created is deleted, one it counted for the first time loses its count,
        // and one that went from 4 to 5 returns to 4. Restoring 0 in the second case would be
        // wrong: a count of zero is not the same as no count.
        if (dernier.ligneCreee)
            service.supprimerProduit(dernier.ligneId, id);
        else if (!dernier.avant)
            service.effacerComptage(dernier.ligneId, id, 1);
        else
            service.modifierComptage(dernier.ligneId, *dernier.avant,
                                     ligne ? ligne->observation : std::optional<QString>());
    });
}

// Ends the session after a confirmation. fin tells a caller whether it may go on: true when the
// session was ended or none was active, false when the user declined or the page is gone.
void AjouterInventairePage::terminerSessionScan(bool avecMessage, std::function<void(bool)> fin) {
    const auto finir = [fin](bool fini) {
        if (fin)
            fin(fini);
    };
    if (!m_scanContinu || !m_scanContinu->session().actif) {
        finir(true);
        return;
    }
    QPointer<AjouterInventairePage> page(this);
    confirmerFinSessionScan(this, [page, avecMessage, finir](bool oui) {
        if (!page || !oui) {
            finir(false);
            return;
        }
        page->m_scanContinu->arreter();
        page->rafraichirSessionScan();
        if (avecMessage)
            MessageBar::show(page, messageSessionTerminee(), MessageBar::Kind::Success);
        finir(true);
    });
}

void AjouterInventairePage::annulerEvenementScan(const EvenementInventaireScan& e) {
    if (!m_scanContinu || m_operation)
        return;
    InventaireScanContinuController* controleur = m_scanContinu.get();
    // Copied because e may refer to an event held by the history, which etapeSession redraws
    // before the step has finished.
    const QString id = e.id;
    etapeSession(
        [controleur, id] {
            if (!controleur->annulerEvenement(id))
                throw InventaireException(Page::selon(
                    "Cette action ne peut plus être annulée car la quantité a été modifiée ensuite.",
                    "This action can no longer be undone because the quantity was changed afterwards."));
        },
        {});
}

// Finds the row of the event's product in the list as shown, since saisirComptage takes a
// displayed row and not a position in m_lignes.
void AjouterInventairePage::corrigerDepuisHistorique(const EvenementInventaireScan& e) {
    const QList<DetailInventaire> visibles = m_modele->lignes();
    for (int i = 0; i < visibles.size(); ++i) {
        if (visibles.at(i).produitId == e.produitId) {
            saisirComptage(i);
            return;
        }
    }
    // The line may be hidden by the filter or the search: show every line, then count it.
    for (const DetailInventaire& d : std::as_const(m_lignes)) {
        if (d.produitId == e.produitId) {
            m_recherche->setText(QString());
            setFiltre(FiltreInventaireTempsReel::tous);
            // Read again after the filter and the search were cleared: the rows have moved, so the
            // earlier list no longer gives the right index.
            const QList<DetailInventaire> toutes = m_modele->lignes();
            for (int i = 0; i < toutes.size(); ++i) {
                if (toutes.at(i).produitId == e.produitId) {
                    saisirComptage(i);
                    return;
                }
            }
        }
    }
    message(selon("Cette ligne n’existe plus dans le brouillon.", "This line no longer exists in the draft."),
            false);
}

// Shows the line an event refers to: checks that it still exists, marks it, removes the filter and
// scrolls to it.
void AjouterInventairePage::voirLigneHistorique(const EvenementInventaireScan& e) {
    bool trouvee = false;
    for (const DetailInventaire& d : std::as_const(m_lignes))
        trouvee = trouvee || d.produitId == e.produitId;
    if (!trouvee) {
        message(
            selon("Cette ligne n’existe plus dans le brouillon.", "This line no longer exists in the draft."),
            false);
        return;
    }
    // Set before setFiltre, so that the list shown by that call already takes the mark into
    // account.
    m_misEnEvidence = e.produitId;
    setFiltre(FiltreInventaireTempsReel::tous);
    QPointer<AjouterInventairePage> page(this);
    const qint64 produitId = e.produitId;
    // Waits for the next pass of the event loop, so that the scroll works on the updated list. The
    // row is searched for then and not before, because it may have changed.
    QTimer::singleShot(0, this, [page, produitId] {
        if (!page)
            return;
        const QList<DetailInventaire> lignes = page->m_modele->lignes();
        for (int i = 0; i < lignes.size(); ++i) {
            if (lignes.at(i).produitId == produitId) {
                QListView* vue = page->m_liste->vueListe();
                vue->scrollTo(page->m_modele->index(i, 0), QAbstractItemView::PositionAtCenter);
                break;
            }
        }
    });
    // Removes the mark after two seconds, but only if it is still on the same product. If product
    // 7 is marked and product 9 one second later, the first timer finds 9 and does nothing, and
    // the second clears it.
    QTimer::singleShot(2000, this, [page, produitId] {
        if (page && page->m_misEnEvidence == produitId) {
            page->m_misEnEvidence.reset();
            page->majListe();
        }
    });
}

void AjouterInventairePage::scannerDepuisHistorique(const EvenementInventaireScan&) {
    if (!scanDisponible() || m_operation)
        return;
    // A paused session needs its own branch, because demarrerSessionScan ignores one that is
    // already active and the camera would open on a session still paused.
    if (!m_scanContinu->session().actif)
        demarrerSessionScan();
    else if (m_scanContinu->session().enPause)
        reprendreSessionScan();
    scannerContinu();
}

} // namespace zelvan

#include "ajouter_inventaire_page_scan.moc"
