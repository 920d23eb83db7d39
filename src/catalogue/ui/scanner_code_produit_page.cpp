/*
 * Runs a full-page product-code scanner: live picture, error banner and bottom panel lie over one
 * another, with typed entry as the second way in. Camera reads go through traiterDetections, typed
 * ones through traiterSaisie. In single mode both close the page with the code; in continuous mode
 * both go on to appelerOnScan, which waits for the caller's answer and has noterScan count it.
 * While a read is waiting, m_traitementEnCours keeps out further reads, pauses and retries. State
 * lives in plain members that majEtat copies to the widgets, so a change of state has to be
 * followed by majEtat.
 */
#include "catalogue/ui/scanner_code_produit_page.h"

#include "catalogue/ui/confirmer_fin_session_scan.h"
#include "catalogue/ui/scan_continu_panel.h"
#include "core/message_erreur_application_service.h"
#include "platform/camera_code_barres.h"
#include "platform/fabrique_camera_code_barres.h"
#include "security/security_context_service.h"
#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/live_image_view.h"
#include "ui/theme/styled_label.h"
#include "ui/theme/styles_pages.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

namespace zelvan {

namespace {
constexpr double kHauteurMaxPanneau = 0.72;
const QSize kCadreVisee(280, 180);

QString messagePour(const std::exception& erreur) {
    return MessageErreurApplicationService::pourUtilisateur(erreur);
}
} // namespace

ScannerCodeProduitPage::ScannerCodeProduitPage(SecurityContextService& securite,
                                               FabriqueCameraCodeBarres& cameras, Horloge& horloge,
                                               QWidget* parent)
    : ScannerCodeProduitPage(securite, cameras, horloge, Options{}, parent) {}

// m_horloge is a reference chosen with the help of m_options and m_horlogeSysteme, so both must be
// declared before it in the class. A clock passed in the options is not copied and has to outlive
// the page.
ScannerCodeProduitPage::ScannerCodeProduitPage(SecurityContextService& securite,
                                               FabriqueCameraCodeBarres& cameras, Horloge& horloge,
                                               Options options, QWidget* parent)
    : Page(parent), m_securite(securite), m_cameras(cameras), m_horlogeMur(horloge),
      m_options(std::move(options)), m_horloge(m_options.horloge ? *m_options.horloge : m_horlogeSysteme) {
    setObjectName(QStringLiteral("scanner-page"));
    // A refusal does not stop the construction: the page opens with the refusal's message in the
    // error view and without a camera. m_camera then stays null, which is why the button handlers
    // that use it test it first.
    try {
        m_securite.exiger(QStringLiteral("codes_produits.scanner"));
    } catch (const std::exception& refus) {
        m_autorise = false;
        m_erreur = messagePour(refus);
    }
    if (m_autorise) {
        // release() gives up the factory's smart pointer and setParent makes the page the owner,
        // so Qt deletes the camera with the page.
        m_camera = m_cameras.creer().release();
        m_camera->setParent(this);
        connect(m_camera, &CameraCodeBarres::codesDetectes, this, &ScannerCodeProduitPage::traiterDetections);
        // m_apercu is still null here: construire sets it below, and the camera is not started
        // before showEvent.
        connect(m_camera, &CameraCodeBarres::imageDisponible, this,
                [this](const QImage& image) { m_apercu->setImage(image); });
        connect(m_camera, &CameraCodeBarres::erreur, this, [this](const QString& detail) {
            setErreurCamera(messagePour(CameraErreur(detail.toStdString())));
        });
    }
    construire();
    // The controller is known only as a QObject, so the signal is looked up by name and connected
    // with the string form. An object without changed() is accepted; its summary is then built
    // once and not refreshed.
    if (m_options.controleurInventaire &&
        m_options.controleurInventaire->metaObject()->indexOfSignal("changed()") >= 0) {
        connect(m_options.controleurInventaire, SIGNAL(changed()), this, SLOT(redessinerResume()));
    }
    connectRetranslation();
    majEtat();
}

ScannerCodeProduitPage::~ScannerCodeProduitPage() = default;

std::optional<ScanCodeProduitResultat> ScannerCodeProduitPage::resultatDe(const QVariant& resultat) {
    if (!resultat.canConvert<ScanCodeProduitResultat>() || !resultat.isValid()) {
        return std::nullopt;
    }
    return resultat.value<ScanCodeProduitResultat>();
}

// Builds the widget tree once. Texts that depend on the language are left to retranslate, and
// enabled or visible states to majEtat, so a new control may need a line in those methods too.
void ScannerCodeProduitPage::construire() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackgroundColor(Qt::black);
    layout->addWidget(m_cadre);
    if (m_options.modeContinu) {
        m_pause = m_cadre->addAction(QStringLiteral("scanner-pause"),
                                     Glyphes::icone(Glyphes::Glyphe::Pause, Qt::white),
                                     QStringLiteral("Pause"), [this] { basculerPause(); });
    }
    m_torche = m_cadre->addAction(QStringLiteral("scanner-torch"),
                                  Glyphes::icone(Glyphes::Glyphe::Eclair, Qt::white), QString(), [this] {
                                      if (m_camera) {
                                          m_camera->basculerTorche();
                                      }
                                  });
    m_changerCamera =
        m_cadre->addAction(QStringLiteral("scanner-switch-camera"),
                           Glyphes::icone(Glyphes::Glyphe::ChangerCamera, Qt::white), QString(), [this] {
                               if (m_camera) {
                                   m_camera->changerCamera();
                               }
                           });

    m_corps = new QWidget;
    m_corps->setObjectName(QStringLiteral("scanner-body"));
    auto* grille = new QGridLayout(m_corps);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setSpacing(0);

    // Back to front: the picture or the error view, the banner, the bottom panel.
    auto* fond = new QWidget;
    m_fond = new QStackedLayout(fond);
    m_apercu = new LiveImageView;
    m_apercu->setObjectName(QStringLiteral("scanner-camera-view"));
    m_apercu->setCadreVisee(kCadreVisee, 3, 16);
    m_fond->addWidget(m_apercu);
    m_vueErreur = construireVueErreur();
    m_fond->addWidget(m_vueErreur);
    // The three layers share cell (0, 0), where a grid layout lets widgets overlap and later
    // siblings are painted above earlier ones. Added in another order, the banner or the panel
    // would vanish behind the picture.
    grille->addWidget(fond, 0, 0);

    m_banniere = new QLabel;
    m_banniere->setObjectName(QStringLiteral("scanner-banner"));
    m_banniere->setTextFormat(Qt::PlainText);
    m_banniere->setWordWrap(true);
    m_banniere->setStyleSheet(StylesPages::scannerBanniere(QStringLiteral("scanner-banner")));
    FormStyle::appliquerPolice(m_banniere, 11, QFont::DemiBold);
    grille->addWidget(m_banniere, 0, 0, Qt::AlignTop);

    m_panneau = new QScrollArea;
    m_panneau->setObjectName(QStringLiteral("scanner-bottom-panel"));
    m_panneau->setWidgetResizable(true);
    m_panneau->setFrameShape(QFrame::NoFrame);
    m_panneau->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panneau->setStyleSheet(StylesPages::scannerPanneauTransparent(
        QStringLiteral("scanner-bottom-panel"), QStringLiteral("scanner-bottom-content")));
    auto* contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("scanner-bottom-content"));
    auto* centre = new QHBoxLayout(contenu);
    centre->setContentsMargins(16, 8, 16, 16);
    auto* colonne = new QWidget;
    colonne->setMaximumWidth(720);
    m_contenuPanneau = new QVBoxLayout(colonne);
    m_contenuPanneau->setContentsMargins(0, 0, 0, 0);
    m_contenuPanneau->setSpacing(10);
    centre->addWidget(colonne, 1);
    if (m_options.modeContinu) {
        if (m_options.controleurInventaire && m_options.resumeInventaire) {
            m_resume = m_options.resumeInventaire();
            if (m_resume) {
                m_contenuPanneau->addWidget(m_resume);
            }
        }
        ActionsScanContinu actions;
        // Pause and resume share one toggle, since basculerPause picks the direction from
        // m_enPause, the same flag majEtat passes to the panel.
        actions.pause = [this] { basculerPause(); };
        actions.reprendre = [this] { basculerPause(); };
        actions.terminer = [this] { terminerScan(); };
        m_panneauContinu = new ScanContinuPanel(EtatScanContinu{}, std::move(actions));
        m_contenuPanneau->addWidget(m_panneauContinu);
    }
    m_saisie = new PrimaryButton;
    m_saisie->setObjectName(QStringLiteral("scanner-manual-entry"));
    m_saisie->setIcone(Glyphes::Glyphe::Clavier);
    connect(m_saisie, &QPushButton::clicked, this, &ScannerCodeProduitPage::saisirManuellement);
    m_contenuPanneau->addWidget(m_saisie);
    m_panneau->setWidget(contenu);
    m_panneau->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    grille->addWidget(m_panneau, 0, 0, Qt::AlignBottom);
    m_corps->installEventFilter(this);
    contenu->installEventFilter(this);
    m_cadre->setBody(m_corps);
}

// Shown when the camera fails or the scanner is refused. The stretches of 1 above and 2 below put
// the block above the middle: of 300 spare pixels, 100 go over it and 200 under it.
QWidget* ScannerCodeProduitPage::construireVueErreur() {
    auto* vue = new QWidget;
    vue->setObjectName(QStringLiteral("scanner-error-view"));
    vue->setAttribute(Qt::WA_StyledBackground, true);
    vue->setStyleSheet(StylesPages::fondNoir(QStringLiteral("scanner-error-view")));
    auto* v = new QVBoxLayout(vue);
    v->setContentsMargins(32, 32, 32, 32);
    v->setSpacing(16);
    v->addStretch(1);
    auto* icone = new QLabel;
    icone->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Erreur, Qt::white, 48, devicePixelRatioF()));
    icone->setAlignment(Qt::AlignCenter);
    v->addWidget(icone);
    m_messageErreurVue = new QLabel;
    m_messageErreurVue->setObjectName(QStringLiteral("scanner-error-message"));
    m_messageErreurVue->setTextFormat(Qt::PlainText);
    m_messageErreurVue->setWordWrap(true);
    m_messageErreurVue->setAlignment(Qt::AlignCenter);
    m_messageErreurVue->setStyleSheet(StylesPages::couleurTexte(Qt::white));
    FormStyle::appliquerPolice(m_messageErreurVue, 12);
    v->addWidget(m_messageErreurVue);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    m_reessayer = new OutlinedButton;
    m_reessayer->setObjectName(QStringLiteral("scanner-retry"));
    m_reessayer->setIcone(Glyphes::Glyphe::Actualiser);
    m_reessayer->setCouleurs(Qt::white, Qt::black);
    connect(m_reessayer, &QPushButton::clicked, this, &ScannerCodeProduitPage::redemarrerCamera);
    m_saisieErreur = new PrimaryButton;
    m_saisieErreur->setObjectName(QStringLiteral("scanner-error-manual-entry"));
    m_saisieErreur->setIcone(Glyphes::Glyphe::Clavier);
    connect(m_saisieErreur, &QPushButton::clicked, this, &ScannerCodeProduitPage::saisirManuellement);
    boutons->addWidget(m_reessayer);
    boutons->addWidget(m_saisieErreur);
    boutons->addStretch(1);
    v->addLayout(boutons);
    v->addStretch(2);
    return vue;
}

// Ends with majEtat because the pause button's text and the default refusal message are chosen
// there by language. The message of the last scan is not rebuilt: noterScan stored it in the
// language of that moment.
void ScannerCodeProduitPage::retranslate() {
    m_cadre->setTitle(
        selon(QStringLiteral("Scanner un code produit"), QStringLiteral("Scan a product code")));
    for (auto [bouton, fr, en] : {std::tuple{m_torche, "Torche", "Flashlight"},
                                  std::tuple{m_changerCamera, "Changer de caméra", "Switch camera"}}) {
        const QString texte = selon(QString::fromUtf8(fr), QString::fromUtf8(en));
        bouton->setToolTip(texte);
        bouton->setAccessibleName(texte);
    }
    m_reessayer->setText(selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
    for (ZelvanButton* bouton : {m_saisie, m_saisieErreur}) {
        bouton->setText(
            selon(QStringLiteral("Saisir le code manuellement"), QStringLiteral("Enter code manually")));
    }
    for (ZelvanButton* bouton : {m_reessayer, m_saisie, m_saisieErreur}) {
        elargirPourLibelle(bouton);
    }
    majEtat();
}

// Starts the camera on the first appearance alone, so hiding and showing the page again does not
// restart a camera that was paused or stopped for a read.
void ScannerCodeProduitPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    if (m_premiereApparition) {
        m_premiereApparition = false;
        if (m_camera) {
            demarrerCamera();
        }
    }
    placerPanneau();
}

bool ScannerCodeProduitPage::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_corps && event->type() == QEvent::Resize) ||
        (m_panneau && watched == m_panneau->widget() && event->type() == QEvent::LayoutRequest)) {
        placerPanneau();
    }
    return Page::eventFilter(watched, event);
}

// Gives the panel the smaller of the height its content wants and its share of the body. In a body
// 900 pixels high the limit is 648: content of 300 gets 300, while content of 800 gets 648 and
// scrolls.
void ScannerCodeProduitPage::placerPanneau() {
    if (!m_corps || !m_panneau || !m_panneau->widget()) {
        return;
    }
    // A scroll area asks for a fixed guess of its own, not for its content: the panel is
    // given its content's height, up to its share of the page, and scrolls beyond it.
    QWidget* contenu = m_panneau->widget();
    const int largeur = m_corps->width();
    const int voulu =
        contenu->hasHeightForWidth() ? contenu->heightForWidth(largeur) : contenu->sizeHint().height();
    const int maximum = qMax(0, static_cast<int>(m_corps->height() * kHauteurMaxPanneau));
    m_panneau->setFixedHeight(qMin(voulu, maximum));
}

// Reads the stack and not m_erreurCamera, so it is true as well when the scanner was refused.
bool ScannerCodeProduitPage::vueErreurCamera() const {
    return m_fond->currentWidget() == m_vueErreur;
}

void ScannerCodeProduitPage::demarrerCamera() {
    // The first start is the camera view's own: its failure replaces the picture.
    try {
        m_camera->demarrer();
        setErreurCamera(std::nullopt);
    } catch (const std::exception& echec) {
        setErreurCamera(messagePour(echec));
    }
}

// Takes at most one code from a detection. The first one that can be read and that the double-read
// filter accepts wins, and the loop stops there: with A, B and C, where the filter refuses A and
// accepts B, C is not even offered to the filter. Detections that arrive during a read or after
// the page has closed are dropped.
void ScannerCodeProduitPage::traiterDetections(const QList<DetectionCodeBarres>& codes) {
    if (m_traitementEnCours || estTerminee()) {
        return;
    }
    std::optional<ScanCodeProduitResultat> lu;
    for (const DetectionCodeBarres& detection : codes) {
        const auto resultat = ScanCodeProduitResultat::depuisDetection(detection);
        if (!resultat || !m_antiRebond.accepter(resultat->code, m_horloge.maintenantUs())) {
            continue;
        }
        lu = resultat;
        break;
    }
    if (!lu) {
        return;
    }
    // Set before the camera is stopped, so a detection delivered during the stop is turned away by
    // the test at the top.
    m_traitementEnCours = true;
    majEtat();
    // Releases the flag, then restarts the camera only in continuous mode and only when the page
    // is neither paused nor closed. It captures a bare this, so it may run only while the page
    // exists, which appelerOnScan checks before calling it.
    const auto reprendre = [this] {
        m_traitementEnCours = false;
        if (m_options.modeContinu && !m_enPause && !estTerminee()) {
            try {
                m_camera->demarrer();
            } catch (const std::exception& echec) {
                setErreur(messagePour(echec));
            }
        }
        majEtat();
    };
    // If the stop fails the read is given up: neither terminer nor onScan is reached, and the page
    // accepts detections again.
    try {
        m_camera->arreter();
    } catch (const std::exception& echec) {
        setErreur(messagePour(echec));
        reprendre();
        return;
    }
    if (!m_options.modeContinu) {
        terminer(QVariant::fromValue(*lu));
        return;
    }
    // The camera starts again once the page that scans has answered.
    appelerOnScan(*lu, reprendre);
}

// Hands a read to onScan and runs `fin` after the answer; that is where both callers release
// m_traitementEnCours. The answer may come during the call or later, but on the GUI thread, since
// it touches widgets. If onScan neither answers nor throws, the page stays busy and takes no
// further read.
void ScannerCodeProduitPage::appelerOnScan(const ScanCodeProduitResultat& resultat,
                                           std::function<void()> fin) {
    QPointer<ScannerCodeProduitPage> pageVivante(this);
    // The answer may come later (the page that scans looks the code up on the database worker):
    // it counts only while this page is still open.
    auto reponse = [pageVivante, resultat, fin](bool ajoute) {
        if (!pageVivante || pageVivante->estTerminee()) {
            return;
        }
        // noterScan clears the error, so it has to come first: `fin` may report that the camera
        // did not restart, and the reverse order would wipe that message.
        pageVivante->noterScan(resultat, ajoute);
        fin();
    };
    // Without a handler the read is counted as not added and appears as an unknown code.
    if (!m_options.onScan) {
        reponse(false);
        return;
    }
    try {
        m_options.onScan(resultat, reponse);
    } catch (const std::exception& echec) {
        // The handler may have closed or destroyed the page before throwing. pageVivante is tested
        // first because estTerminee() is called on this, which may be gone.
        if (pageVivante && !estTerminee()) {
            setErreur(messagePour(echec));
            fin();
        }
    }
}

// Records an answered read; the two counters add up to the number of answers. setErreur comes last
// because its majEtat sends the new counters and the last scan to the panel, besides clearing the
// message of an earlier failure.
void ScannerCodeProduitPage::noterScan(const ScanCodeProduitResultat& resultat, bool ajoute) {
    EntreeHistoriqueScan entree;
    entree.code = resultat.code;
    entree.source = resultat.source;
    entree.statut = ajoute ? StatutScanProduit::trouve : StatutScanProduit::inconnu;
    entree.message = ajoute ? selon(QStringLiteral("Produit ajouté"), QStringLiteral("Product added"))
                            : selon(QStringLiteral("Code inconnu"), QStringLiteral("Unknown code"));
    entree.date = m_horlogeMur.maintenant();
    m_dernierScan = entree;
    if (ajoute) {
        ++m_nombreAjoutes;
    } else {
        ++m_nombreNonAjoutes;
    }
    setErreur(std::nullopt);
}

// open() returns at once, so the code arrives later through finished. WA_DeleteOnClose deletes the
// dialog from the event loop, after that handler has read texte().
void ScannerCodeProduitPage::saisirManuellement() {
    if (m_traitementEnCours || estTerminee()) {
        return;
    }
    auto* dialogue = new SaisieCodeDialog(this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ScannerCodeProduitPage> pageVivante(this);
    connect(dialogue, &QDialog::finished, this, [pageVivante, dialogue](int code) {
        if (code == QDialog::Accepted && pageVivante) {
            pageVivante->traiterSaisie(dialogue->texte());
        }
    });
    dialogue->open();
}

// The page may have closed while the dialog was open, hence the first test. Typed codes bypass the
// double-read filter, so the same code typed twice in a row is handed on twice. Text that gives no
// code is dropped without a message.
void ScannerCodeProduitPage::traiterSaisie(const QString& texte) {
    if (estTerminee()) {
        return;
    }
    const auto resultat = ScanCodeProduitResultat::depuisSaisie(texte);
    if (!resultat) {
        return;
    }
    if (!m_options.modeContinu) {
        terminer(QVariant::fromValue(*resultat));
        return;
    }
    m_traitementEnCours = true;
    majEtat();
    appelerOnScan(*resultat, [this] {
        m_traitementEnCours = false;
        majEtat();
    });
}

// m_enPause changes after the camera call has succeeded, so a failed stop leaves the page marked
// as running and a failed start leaves it paused. The toggle is refused during a read because the
// end of the read decides from m_enPause whether to restart the camera.
void ScannerCodeProduitPage::basculerPause() {
    if (!m_options.modeContinu || m_traitementEnCours || !m_camera) {
        return;
    }
    try {
        if (m_enPause) {
            m_camera->demarrer();
        } else {
            m_camera->arreter();
        }
        m_enPause = !m_enPause;
        setErreur(std::nullopt);
    } catch (const std::exception& echec) {
        setErreur(messagePour(echec));
    }
    majEtat();
}

// Success clears both messages and brings the picture back. On failure the new message goes to the
// banner and m_erreurCamera is untouched, so an error view that was up stays up.
void ScannerCodeProduitPage::redemarrerCamera() {
    if (!m_camera || m_traitementEnCours) {
        return;
    }
    try {
        m_camera->demarrer();
        setErreur(std::nullopt);
        setErreurCamera(std::nullopt);
    } catch (const std::exception& echec) {
        setErreur(messagePour(echec));
    }
    majEtat();
}

void ScannerCodeProduitPage::terminerScan() {
    QPointer<ScannerCodeProduitPage> pageVivante(this);
    confirmerFinSessionScan(this, [pageVivante](bool confirme) {
        if (confirme && pageVivante) {
            pageVivante->terminer(true);
        }
    });
}

void ScannerCodeProduitPage::setErreur(std::optional<QString> erreur) {
    m_erreur = std::move(erreur);
    majEtat();
}

void ScannerCodeProduitPage::setErreurCamera(std::optional<QString> message) {
    m_erreurCamera = std::move(message);
    majEtat();
}

// The old summary is hidden at once but deleted through the event loop, because changed() may have
// been raised by code running inside that very widget. The new one goes in at index 0, above the
// continuous-scan panel, as in construire. When the builder returns null the place stays empty
// until a later change.
void ScannerCodeProduitPage::redessinerResume() {
    if (!m_options.resumeInventaire || !m_options.modeContinu) {
        return;
    }
    QWidget* nouveau = m_options.resumeInventaire();
    if (m_resume) {
        m_resume->hide();
        m_resume->deleteLater();
    }
    m_resume = nouveau;
    if (m_resume) {
        m_contenuPanneau->insertWidget(0, m_resume);
    }
}

// Reads members and writes widgets without changing the state, so an extra call does no harm.
// Until construire has made the frame and the stack it does nothing.
void ScannerCodeProduitPage::majEtat() {
    if (!m_cadre || !m_fond) {
        return;
    }
    const bool traitement = m_traitementEnCours;
    const bool vueErreur = !m_autorise || m_erreurCamera.has_value();
    m_fond->setCurrentWidget(vueErreur ? m_vueErreur : static_cast<QWidget*>(m_apercu));
    if (!m_autorise) {
        // The default text is needed even though m_erreur held the refusal at first: a typed read
        // in continuous mode clears it through noterScan.
        m_messageErreurVue->setText(
            m_erreur.value_or(selon(QStringLiteral("Vous n’avez pas l’autorisation d’utiliser le scanner."),
                                    QStringLiteral("You are not authorized to use the scanner."))));
    } else if (m_erreurCamera) {
        m_messageErreurVue->setText(*m_erreurCamera);
    }
    m_reessayer->setVisible(m_autorise);
    m_reessayer->setEnabled(!traitement);
    m_saisieErreur->setEnabled(!traitement);
    m_saisie->setEnabled(!traitement);
    // On a refused page m_erreur is already in the error view, so the banner would show it twice.
    m_banniere->setVisible(m_autorise && m_erreur.has_value());
    m_banniere->setText(m_erreur.value_or(QString()));
    m_torche->setEnabled(m_autorise && !traitement);
    m_changerCamera->setEnabled(m_autorise && !traitement);
    if (m_pause) {
        const QString texte = m_enPause ? selon(QStringLiteral("Reprendre"), QStringLiteral("Resume"))
                                        : QStringLiteral("Pause");
        m_pause->setIcon(
            Glyphes::icone(m_enPause ? Glyphes::Glyphe::Lecture : Glyphes::Glyphe::Pause, Qt::white));
        m_pause->setToolTip(texte);
        m_pause->setAccessibleName(texte);
        m_pause->setEnabled(m_autorise && !traitement);
    }
    if (m_panneauContinu) {
        EtatScanContinu etat;
        etat.actif = true;
        etat.enPause = m_enPause;
        etat.occupe = traitement;
        // nombreScans receives the added reads alone: after three products added and one unknown
        // code, the panel gets 3 and 1.
        etat.nombreScans = m_nombreAjoutes;
        etat.nombreInconnus = m_nombreNonAjoutes;
        etat.nombreProduits = 0;
        etat.nombreDoublons = 0;
        etat.dernierScan = m_dernierScan;
        m_panneauContinu->setEtat(etat);
    }
}

SaisieCodeDialog::SaisieCodeDialog(QWidget* parent)
    : QDialog(parent), m_champ(new TextField), m_annuler(new ZelvanButton(ZelvanButton::Genre::Texte)),
      m_utiliser(new PrimaryButton) {
    setObjectName(QStringLiteral("manual-entry-dialog"));
    setModal(true);
    setMinimumWidth(420);
    const QString titre = Page::selon(QStringLiteral("Saisie manuelle"), QStringLiteral("Manual entry"));
    setWindowTitle(titre);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    auto* libelleTitre = new QLabel(titre);
    libelleTitre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(libelleTitre, 16, QFont::Bold);
    layout->addWidget(libelleTitre);
    m_champ->setObjectName(QStringLiteral("manual-entry-field"));
    m_champ->setLibelle(Page::selon(QStringLiteral("Code produit"), QStringLiteral("Product code")));
    layout->addWidget(m_champ);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    m_annuler->setObjectName(QStringLiteral("manual-entry-cancel"));
    m_annuler->setText(Page::selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    // With autoDefault, Enter in the field would press a button of the dialog on top of the soumis
    // signal. Both buttons have it switched off, so Enter reaches utiliser once.
    m_annuler->setAutoDefault(false);
    m_utiliser->setObjectName(QStringLiteral("manual-entry-use"));
    m_utiliser->setText(Page::selon(QStringLiteral("Utiliser"), QStringLiteral("Use")));
    m_utiliser->setAutoDefault(false);
    elargirPourLibelle(m_annuler);
    elargirPourLibelle(m_utiliser);
    boutons->addWidget(m_annuler);
    boutons->addWidget(m_utiliser);
    layout->addLayout(boutons);
    connect(m_annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_utiliser, &QPushButton::clicked, this, &SaisieCodeDialog::utiliser);
    connect(m_champ, &TextField::soumis, this, &SaisieCodeDialog::utiliser);
    m_champ->lineEdit()->setFocus();
    setFocusProxy(m_champ->lineEdit());
}

// Trims for the test but keeps the text as typed: three spaces leave the dialog open, while a code
// followed by a space is stored with that space.
void SaisieCodeDialog::utiliser() {
    const QString texte = m_champ->text();
    if (texte.trimmed().isEmpty()) {
        return;
    }
    // Stored before accept(), because accept() emits finished and the page reads texte() in that
    // handler.
    m_texte = texte;
    accept();
}

} // namespace zelvan
