/*
 * Shows the installed version and its release notes, checks for a newer version and, on Windows,
 * downloads and installs it. Slow work goes through horsUi, which runs it on a pool thread and
 * brings back a function to apply to the page on the application's thread, if the page still
 * exists. The page's state is a few flags, an optional update and a cancel token, changed on that
 * thread and turned into labels and visibility by appliquerEtat. An installation passes through
 * check, download, confirmation and preparation before the application is asked to close, and the
 * downloaded package is deleted when the user declines or the preparation fails.
 */
#include "maintenance/ui/a_propos_page.h"

#include "maintenance/message_verification_mise_a_jour.h"
#include "maintenance/mise_a_jour_service.h"
#include "maintenance/mise_a_jour_windows_service.h"
#include "maintenance/notes_version_service.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/image_view.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>

namespace zelvan {

namespace {

// Side by side from this width on, one under the other below it.
constexpr int largeurDeuxColonnes = 560;

// Plain text format keeps a version name or a translated sentence from being read as rich text.
// Without a parent, the label belongs to the widget whose layout receives it.
QLabel* libelle(const QString& objectName, int taille, bool gras, QWidget* parent = nullptr) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    QFont police = l->font();
    police.setPointSize(taille);
    police.setBold(gras);
    l->setFont(police);
    return l;
}

// The fixed size equals the pixmap's side, so a layout can't stretch the icon beside a growing
// text.
QLabel* icone(Glyphes::Glyphe glyphe, const QColor& couleur, int cote) {
    auto* l = new QLabel;
    l->setPixmap(Glyphes::pixmap(glyphe, couleur, cote));
    l->setFixedSize(cote, cote);
    return l;
}

// Rethrowing is the way to look inside an exception_ptr, which must not be null here. A standard
// exception gives its own text; anything else gives the fixed code, so the message has an ending
// in both cases.
QString texteErreurWindows(std::exception_ptr erreur) {
    try {
        std::rethrow_exception(std::move(erreur));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("INSTALLATION_ECHOUEE");
    }
}

} // namespace

// The widgets are built before the retranslation is connected, because retranslate and
// appliquerEtat dereference them without a check.
AProposPage::AProposPage(FabriqueMiseAJour fabrique, std::function<void()> fermerApplication, QWidget* parent)
    : Page(parent), m_fabrique(std::move(fabrique)), m_fermerApplication(std::move(fermerApplication)),
      m_vivante(std::make_shared<std::atomic<bool>>(true)) {
    setObjectName(QStringLiteral("about-page"));
    construire();
    connectRetranslation();
    // After the first frame: the outcome of an installation that ran while the program was closed.
    QTimer::singleShot(0, this, &AProposPage::lireDernierResultat);
}

// The flag falls before the cancellation is signalled, so a download that stops because of it
// already finds the page gone. Both objects are shared with the worker and stay valid after the
// page is destroyed.
AProposPage::~AProposPage() {
    *m_vivante = false;
    if (m_annulation) {
        m_annulation->annuler();
    }
}

// Builds the widgets once and leaves the translated texts to retranslate. The closing
// appliquerEtat hides the up-to-date line and the update area, as no check has run yet.
void AProposPage::construire() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    layout->addWidget(m_cadre);

    auto* colonne = new CenteredScrollColumn(720);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 24);
    QVBoxLayout* v = colonne->colonne();
    v->setSpacing(14);

    auto* logo = new ImageView(QStringLiteral(":/assets/images/logo_zelvan_commerce.png"));
    logo->setObjectName(QStringLiteral("about-logo"));
    logo->setTailleFixe(QSize(170, 170));
    v->addWidget(logo, 0, Qt::AlignHCenter);
    m_nom = libelle(QStringLiteral("about-name"), 22, true);
    v->addWidget(m_nom);
    m_slogan = libelle(QStringLiteral("about-tagline"), 12, false);
    v->addWidget(m_slogan);

    auto* carte = new Card;
    m_carteVersion = carte;
    carte->setObjectName(QStringLiteral("about-version-card"));
    auto* ligne = new QHBoxLayout;
    ligne->addWidget(icone(Glyphes::Glyphe::Information, palette().color(QPalette::Highlight), 28));
    auto* textes = new QVBoxLayout;
    m_libelleVersion = new QLabel;
    m_libelleVersion->setTextFormat(Qt::PlainText);
    // The version comes from the factory's configuration and does not depend on the language, so
    // it is set here and left alone by retranslate.
    m_valeurVersion = new QLabel(versionAfficheeAPropos(m_fabrique.configuration.versionInstallee));
    m_valeurVersion->setObjectName(QStringLiteral("about-version-value"));
    m_valeurVersion->setTextFormat(Qt::PlainText);
    QFont gras = m_valeurVersion->font();
    gras.setBold(true);
    gras.setPointSize(gras.pointSize() + 2);
    m_valeurVersion->setFont(gras);
    textes->addWidget(m_libelleVersion);
    textes->addWidget(m_valeurVersion);
    ligne->addLayout(textes, 1);
    carte->contenu()->addLayout(ligne);
    v->addWidget(carte);

    // A QBoxLayout rather than a QHBoxLayout, since resizeEvent changes its direction while the
    // page lives.
    m_boutons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_boutons->setSpacing(20);
    m_verifier = new PrimaryButton;
    m_verifier->setObjectName(QStringLiteral("about-check-updates"));
    m_verifier->setIcone(Glyphes::Glyphe::Actualiser);
    connect(m_verifier, &QPushButton::clicked, this, &AProposPage::verifierMiseAJour);
    m_nouveautes = new OutlinedButton;
    m_nouveautes->setObjectName(QStringLiteral("about-whats-new"));
    m_nouveautes->setIcone(Glyphes::Glyphe::Etoile);
    connect(m_nouveautes, &QPushButton::clicked, this, &AProposPage::voirNouveautes);
    // Their labels' widths would keep the page wider than the narrow layout's threshold.
    for (ZelvanButton* b : {m_verifier, m_nouveautes}) {
        b->setMinimumWidth(160);
    }
    m_boutons->addWidget(m_verifier, 1);
    m_boutons->addWidget(m_nouveautes, 1);
    v->addLayout(m_boutons);

    m_aJourLigne = libelle(QStringLiteral("about-up-to-date"), 11, true);
    v->addWidget(m_aJourLigne);

    // The new version's label and both download buttons share this container, so one setVisible in
    // appliquerEtat shows or hides the whole offer.
    m_zoneMiseAJour = new QWidget;
    m_zoneMiseAJour->setObjectName(QStringLiteral("about-update-area"));
    auto* zone = new QVBoxLayout(m_zoneMiseAJour);
    zone->setContentsMargins(0, 0, 0, 0);
    m_nouvelleVersion = libelle(QStringLiteral("about-new-version"), 11, true);
    zone->addWidget(m_nouvelleVersion);
    m_telecharger = new PrimaryButton;
    m_telecharger->setObjectName(QStringLiteral("about-download"));
    m_telecharger->setIcone(Glyphes::Glyphe::FlecheEntree);
    connect(m_telecharger, &QPushButton::clicked, this, &AProposPage::telechargerMiseAJour);
    zone->addWidget(m_telecharger);
    m_annuler = new OutlinedButton;
    m_annuler->setObjectName(QStringLiteral("about-cancel-download"));
    // Only signals the token. The page stays in its downloading state until the worker has
    // returned and its delivery runs, so a new download can't start over one that is still
    // stopping.
    connect(m_annuler, &QPushButton::clicked, this, [this] {
        if (m_annulation) {
            m_annulation->annuler();
        }
    });
    zone->addWidget(m_annuler);
    v->addWidget(m_zoneMiseAJour);
    v->addStretch(1);

    m_cadre->setBody(colonne);
    // The long title would otherwise hold the window above the narrow layout's width; in a
    // narrow window its ends are cut instead.
    if (auto* titre = m_cadre->findChild<QLabel*>(QStringLiteral("module-title"))) {
        titre->setMinimumWidth(1);
    }
    appliquerEtat();
}

// The direction is worked out again at each resize: a width of 560 puts the buttons side by side,
// 559 puts one under the other.
void AProposPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    m_boutons->setDirection(width() >= largeurDeuxColonnes ? QBoxLayout::LeftToRight
                                                           : QBoxLayout::TopToBottom);
}

void AProposPage::retranslate() {
    m_cadre->setTitle(selon("À PROPOS DE ZELVAN ROZUDUDU", "ABOUT ZELVAN ROZUDUDU"));
    m_nom->setText(QStringLiteral("ZelVan Rozududu"));
    m_slogan->setText(selon("Gestion intelligente de votre commerce", "Smart management for your business"));
    m_libelleVersion->setText(QStringLiteral("Version"));
    m_carteVersion->setAccessibleName(QStringLiteral("Version"));
    m_nouveautes->setText(selon("Voir les nouveautés", "What’s new"));
    m_nouveautes->setAccessibleName(m_nouveautes->text());
    m_aJourLigne->setText(selon("ZelVan Rozududu est à jour.", "ZelVan Rozududu is up to date."));
    m_annuler->setText(selon("Annuler le téléchargement", "Cancel download"));
    m_annuler->setAccessibleName(m_annuler->text());
    // The check and download labels depend on both language and state, so they are rewritten here;
    // a language change during a download keeps the busy wording.
    appliquerEtat();
}

// Derives the state-dependent widgets from the flags alone, so it can be called at any time and
// repeated without harm. Whoever changes m_verificationEnCours, m_aJour, m_miseAJourDisponible,
// m_telechargementEnCours or m_annulation has to call it afterwards, or the screen keeps the
// former state.
void AProposPage::appliquerEtat() {
    m_verifier->setText(m_verificationEnCours
                            ? selon("Recherche d’une mise à jour…", "Checking for an update…")
                            : selon("Vérifier les mises à jour", "Check for updates"));
    m_verifier->setAccessibleName(m_verifier->text());
    m_verifier->setOccupe(m_verificationEnCours);
    m_verifier->setEnabled(!m_verificationEnCours);
    m_aJourLigne->setVisible(m_aJour);
    m_zoneMiseAJour->setVisible(m_miseAJourDisponible.has_value());
    if (m_miseAJourDisponible) {
        const QString nom = m_miseAJourDisponible->versionName;
        m_nouvelleVersion->setText(francais() ? QStringLiteral("Nouvelle version %1 disponible.").arg(nom)
                                              : QStringLiteral("New version %1 available.").arg(nom));
        // The wording follows what the click does: a Windows package is installed from here, while
        // for another platform only its address is opened.
        const bool windows = m_miseAJourDisponible->platform == PlateformeMiseAJour::windows;
        m_telecharger->setText(m_telechargementEnCours
                                   ? selon("Téléchargement et vérification…", "Downloading and verifying…")
                               : windows ? selon("Télécharger et installer", "Download and install")
                                         : selon("Télécharger la mise à jour", "Download update"));
    }
    m_telecharger->setAccessibleName(m_telecharger->text());
    m_telecharger->setOccupe(m_telechargementEnCours);
    m_telecharger->setEnabled(!m_telechargementEnCours);
    m_annuler->setVisible(m_telechargementEnCours);
    // The token exists from the start of a download until terminerTelechargement, so the button
    // can be pressed just while there is something to signal.
    m_annuler->setEnabled(m_annulation != nullptr);
}

void AProposPage::message(const QString& texte, bool erreur) {
    MessageBar::show(this, texte, erreur ? MessageBar::Kind::Error : MessageBar::Kind::Info);
}

// Runs `travail` on the global pool, then queues the function it returns to the application's
// thread. `travail` must not touch the page, must return a callable function and must let no
// exception out, since nothing here catches one. The work itself still runs to its end when the
// page is destroyed meanwhile; only the delivery is dropped.
void AProposPage::horsUi(std::function<std::function<void(AProposPage&)>()> travail) {
    QPointer<AProposPage> page(this);
    QThreadPool::globalInstance()->start([page, travail = std::move(travail)] {
        std::function<void(AProposPage&)> livraison = travail();
        // The target is qApp and not the page, which may already be destroyed when the worker gets
        // here. The pointer is tested inside the queued call, on the thread where widgets are
        // deleted, so the page can't vanish between the test and the delivery.
        QMetaObject::invokeMethod(
            qApp,
            [page, livraison = std::move(livraison)] {
                if (page) {
                    livraison(*page);
                }
            },
            Qt::QueuedConnection);
    });
}

// Reads the report off the window's thread and speaks only of a failure. With no report, or one
// whose success is true, the page stays silent.
void AProposPage::lireDernierResultat() {
    // A copy for the worker, which may still be running after the page and its m_fabrique are
    // gone.
    const FabriqueMiseAJour fabrique = m_fabrique;
    horsUi([fabrique]() -> std::function<void(AProposPage&)> {
        std::optional<QVariantMap> statut;
        try {
            statut = fabrique.installationWindows()->consommerDernierResultat();
        } catch (...) {
            // An unreadable report is deleted by the service and not shown.
        }
        return [statut](AProposPage& page) {
            if (!statut || statut->value(QStringLiteral("success")) == QVariant(true)) {
                return;
            }
            // A report without success and without an error text still gives a complete message,
            // ending in the fixed code.
            const QString erreur = statut->value(QStringLiteral("error")).toString();
            page.message(selon("Mise à jour Windows impossible : ", "Windows update failed: ") +
                             (erreur.isEmpty() ? QStringLiteral("INSTALLATION_ECHOUEE") : erreur),
                         true);
        };
    });
}

// Ends in one of three ways: an error message, an offered update or the up-to-date line. The
// earlier result is cleared first, so an old offer or an old "up to date" isn't shown during the
// new check or after one that failed.
void AProposPage::verifierMiseAJour() {
    if (m_verificationEnCours) {
        return;
    }
    m_verificationEnCours = true;
    m_miseAJourDisponible.reset();
    m_aJour = false;
    appliquerEtat();
    const FabriqueMiseAJour fabrique = m_fabrique;
    horsUi([fabrique]() -> std::function<void(AProposPage&)> {
        std::unique_ptr<MiseAJourService> service = fabrique.verificationWindows();
        std::optional<InformationMiseAJour> information;
        bool plusRecente = false;
        std::exception_ptr erreur;
        try {
            // The optional is filled before it is dereferenced: if the search throws, the
            // comparison is skipped and plusRecente stays false.
            information = service->rechercher();
            plusRecente = service->estPlusRecente(*information);
        } catch (...) {
            // Kept as an exception_ptr to cross threads; it is turned into text in the delivery,
            // with the language in use at that moment.
            erreur = std::current_exception();
        }
        // Placed after the catch so that the service is closed on success and on failure, still on
        // the worker that used it.
        service->fermer();
        return [information, plusRecente, erreur](AProposPage& page) {
            page.m_verificationEnCours = false;
            // The error is tested first, because plusRecente is also false after a failure and
            // would otherwise read as "up to date".
            if (erreur) {
                page.message(messageErreurVerificationMiseAJour(francais(), erreur), true);
            } else if (plusRecente) {
                page.m_miseAJourDisponible = information;
            } else {
                page.m_aJour = true;
            }
            page.appliquerEtat();
        };
    });
}

// The platform written in the update decides the path, not the system the program runs on. Outside
// Windows the address is handed to the system, and the page reports an invalid address or a
// refused opening.
void AProposPage::telechargerMiseAJour() {
    if (!m_miseAJourDisponible) {
        return;
    }
    if (m_miseAJourDisponible->platform == PlateformeMiseAJour::windows) {
        telechargerMiseAJourWindows(*m_miseAJourDisponible);
        return;
    }
    if (!m_miseAJourDisponible->downloadUrl.isValid() ||
        !QDesktopServices::openUrl(m_miseAJourDisponible->downloadUrl)) {
        message(selon("Impossible de vérifier les mises à jour.", "Unable to check for updates."), true);
    }
}

// Puts the page back to idle after a failed download, a declined installation or a prepared one.
// Dropping the token here only releases the page's share of it.
void AProposPage::terminerTelechargement() {
    m_telechargementEnCours = false;
    m_annulation.reset();
    appliquerEtat();
}

// The state stays "downloading" from the click until the user has answered the confirmation and
// the work that follows is done, which keeps a second download from starting over the same offer.
void AProposPage::telechargerMiseAJourWindows(const InformationMiseAJour& information) {
    if (m_telechargementEnCours) {
        return;
    }
    m_telechargementEnCours = true;
    // Created before appliquerEtat, which enables the cancel button only when a token exists.
    m_annulation = std::make_shared<AnnulationMiseAJourWindows>();
    appliquerEtat();
    const FabriqueMiseAJour fabrique = m_fabrique;
    const auto annulation = m_annulation;
    const auto vivante = m_vivante;
    // The update is captured by value: a new check may clear m_miseAJourDisponible, to which the
    // reference parameter points, while the download is still running. The token and the flag are
    // shared pointers, so they too outlast the page.
    horsUi([fabrique, annulation, vivante, information]() -> std::function<void(AProposPage&)> {
        std::unique_ptr<MiseAJourWindowsService> service = fabrique.installationWindows();
        std::optional<PaquetWindowsVerifie> paquet;
        std::exception_ptr erreur;
        try {
            paquet = service->telechargerEtVerifier(information, *annulation);
        } catch (...) {
            erreur = std::current_exception();
        }
        service->fermer();
        // With the page gone the delivery won't run and nobody will be asked, so the verified
        // package is deleted here. The atomic flag is used because a QPointer must not be tested
        // from a thread other than the one that deletes the page.
        if (paquet && !*vivante) {
            MiseAJourWindowsService::nettoyer(*paquet);
        }
        return [paquet, erreur, fabrique](AProposPage& page) {
            if (erreur) {
                page.message(selon("Mise à jour Windows impossible : ", "Windows update failed: ") +
                                 texteErreurWindows(erreur),
                             true);
                page.terminerTelechargement();
                return;
            }
            // Without an error the package is present, since the optional stays empty only when
            // the download throws; hence the unchecked access here and in the capture below.
            const QString nom = paquet->information.versionName;
            QPointer<AProposPage> vivantePage(&page);
            // The answer arrives later through the callback, which therefore holds its own copies
            // of the package and the factory and a guarded pointer to the page.
            auto* dialogue = ConfirmationDialog::demander(
                &page, selon("Installer la mise à jour Windows ?", "Install the Windows update?"),
                francais()
                    ? QStringLiteral("ZelVan Rozududu %1 a été téléchargé et vérifié. L’application va se "
                                     "fermer pendant l’installation.")
                          .arg(nom)
                    : QStringLiteral("ZelVan Rozududu %1 has been downloaded and verified. The application "
                                     "will close during installation.")
                          .arg(nom),
                selon("Fermer et installer", "Close and install"), selon("Annuler", "Cancel"),
                [vivantePage, paquet = *paquet, fabrique](bool oui) {
                    if (!vivantePage) {
                        // Without a page there is no horsUi to call, so the deletion goes straight
                        // to the pool, which keeps file work off the window's thread here too.
                        QThreadPool::globalInstance()->start(
                            [paquet] { MiseAJourWindowsService::nettoyer(paquet); });
                        return;
                    }
                    const QString application = QCoreApplication::applicationFilePath();
                    const qint64 processus = QCoreApplication::applicationPid();
                    // A refusal takes this path as well: the package is deleted on the worker,
                    // then the delivery brings the page back to idle.
                    vivantePage->horsUi([oui, paquet, fabrique, application,
                                         processus]() -> std::function<void(AProposPage&)> {
                        std::exception_ptr echec;
                        if (oui) {
                            try {
                                fabrique.installationWindows()->preparerInstallationExterne(
                                    application, paquet, processus);
                            } catch (...) {
                                echec = std::current_exception();
                            }
                        }
                        // Declined, or not started: the installer goes; once started it is the script's.
                        if (!oui || echec) {
                            MiseAJourWindowsService::nettoyer(paquet);
                        }
                        return [oui, echec](AProposPage& p) {
                            if (echec) {
                                p.message(
                                    selon("Mise à jour Windows impossible : ", "Windows update failed: ") +
                                        texteErreurWindows(echec),
                                    true);
                            }
                            // The page is idle again before the close is requested, whatever the
                            // closing function then does. It is called only after an accepted
                            // installation was prepared without error, and it may be empty, in
                            // which case the application stays open.
                            p.terminerTelechargement();
                            if (oui && !echec && p.m_fermerApplication) {
                                p.m_fermerApplication();
                            }
                        };
                    });
                });
            // A click beside the dialog does not answer it.
            dialogue->setModal(true);
        };
    });
}

// Builds the sheet anew at each click, so its texts follow the current language. Either there are
// notes for exactly the installed version, or the sheet says that none are available.
void AProposPage::voirNouveautes() {
    const QString version = m_fabrique.configuration.versionInstallee;
    std::optional<NotesVersion> notes = NotesVersionService::pourVersion(version, langue());
    // Notes of a neighbouring version would be shown as those of the installed one, so anything
    // but an exact match, build suffix included, counts as no notes.
    if (notes && notes->version != version) {
        notes.reset();
    }
    // A sheet left open by an earlier click is replaced, so two of them never stand side by side.
    delete m_feuille;
    m_feuille = new QDialog(this);
    m_feuille->setObjectName(QStringLiteral("about-release-notes"));
    m_feuille->setWindowTitle(selon("Nouveautés", "What’s new"));
    m_feuille->setAttribute(Qt::WA_DeleteOnClose);
    auto* externe = new QVBoxLayout(m_feuille);
    auto* zone = new QScrollArea;
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget;
    auto* v = new QVBoxLayout(contenu);
    v->setSpacing(12);
    auto* titre = new QLabel(selon("Nouveautés", "What’s new"));
    titre->setObjectName(QStringLiteral("about-notes-title"));
    QFont grand = titre->font();
    grand.setPointSize(grand.pointSize() + 6);
    grand.setBold(true);
    titre->setFont(grand);
    v->addWidget(titre);
    auto* sousTitre = new QLabel;
    sousTitre->setObjectName(QStringLiteral("about-notes-version"));
    sousTitre->setTextFormat(Qt::PlainText);
    sousTitre->setWordWrap(true);
    if (notes) {
        // The part from the first "+" on is cut for the title: "2.4.1+7" reads "2.4.1". Without
        // notes, the full version is shown instead.
        sousTitre->setText(QStringLiteral("Version ") + version.section(QLatin1Char('+'), 0, 0).trimmed() +
                           selon(" — Nouveautés depuis ", " — What’s new since ") + notes->versionPrecedente);
    } else {
        sousTitre->setText(selon("Version installée : ", "Installed version: ") + version);
    }
    v->addWidget(sousTitre);
    struct Section {
        const char* id;
        Glyphes::Glyphe glyphe;
        QString titre;
        QStringList lignes;
    };
    // Turns false at the first section that has lines. Notes that exist with three empty sections
    // therefore end with the same "none available" card as missing notes.
    bool vide = true;
    if (notes) {
        // The sections appear in this fixed order, and an empty one gives no card. The id only
        // forms the object name, such as "about-notes-fixes", and does not change with the
        // language.
        for (const Section& s : {Section{"features", Glyphes::Glyphe::Etoile,
                                         selon("Fonctionnalités", "Features"), notes->fonctionnalites},
                                 Section{"improvements", Glyphes::Glyphe::Tendance,
                                         selon("Améliorations", "Improvements"), notes->ameliorations},
                                 Section{"fixes", Glyphes::Glyphe::Marteau, selon("Corrections", "Fixes"),
                                         notes->corrections}}) {
            if (s.lignes.isEmpty()) {
                continue;
            }
            vide = false;
            auto* carte = new Card;
            carte->setObjectName(QStringLiteral("about-notes-") + QLatin1String(s.id));
            carte->setAccessibleName(s.titre);
            auto* entete = new QHBoxLayout;
            entete->addWidget(icone(s.glyphe, palette().color(QPalette::Highlight), 22));
            auto* t = new QLabel(s.titre);
            QFont f = t->font();
            f.setBold(true);
            t->setFont(f);
            entete->addWidget(t, 1);
            carte->contenu()->addLayout(entete);
            for (const QString& texte : s.lignes) {
                auto* l = new QLabel(QStringLiteral("•  ") + texte);
                l->setTextFormat(Qt::PlainText);
                l->setWordWrap(true);
                carte->contenu()->addWidget(l);
            }
            v->addWidget(carte);
        }
    }
    if (vide) {
        auto* carte = new Card;
        carte->setObjectName(QStringLiteral("about-notes-none"));
        auto* h = new QHBoxLayout;
        h->addWidget(icone(Glyphes::Glyphe::Information, palette().color(QPalette::Highlight), 22));
        auto* l = new QLabel(selon("Aucune note de version validée n’est disponible pour cette version.",
                                   "No validated release notes are available for this version."));
        l->setWordWrap(true);
        l->setAccessibleName(l->text());
        h->addWidget(l, 1);
        carte->contenu()->addLayout(h);
        v->addWidget(carte);
    }
    v->addStretch(1);
    zone->setWidget(contenu);
    externe->addWidget(zone);
    auto* fermer = new OutlinedButton(selon("Fermer", "Close"));
    fermer->setObjectName(QStringLiteral("about-notes-close"));
    connect(fermer, &QPushButton::clicked, m_feuille, &QDialog::close);
    externe->addWidget(fermer, 0, Qt::AlignRight);
    // A sheet at the side of the window, 82 % of its height.
    QWidget* fenetre = window();
    // In a window of 1000 by 800 the sheet is 520 by 656 and its corner lies at (480, 72) from the
    // window's: against the right edge and centred in height. In a window 400 wide, it takes the
    // full width and starts at 0.
    const int hauteur = static_cast<int>(fenetre->height() * 0.82);
    const int largeur = qMin(520, fenetre->width());
    m_feuille->resize(largeur, hauteur);
    // The sheet is a window of its own, placed in screen coordinates, so the corner has to be
    // converted from the main window's.
    const QPoint coin =
        fenetre->mapToGlobal(QPoint(fenetre->width() - largeur, (fenetre->height() - hauteur) / 2));
    m_feuille->move(coin);
    // show() returns at once, unlike exec(), so the page behind stays usable while the notes are
    // open.
    m_feuille->show();
}

} // namespace zelvan
