/*
 * Shows the local backups and lets the user create, restore, share and delete them and change the
 * automatic backup settings. The widgets are built in numbered parts over several turns of the
 * event loop while a background load fetches the settings and the list; whichever ends second gets
 * the list drawn. The page's members hold the loaded state, and afficher redraws the widgets from
 * them. Creating, importing, restoring, deleting and preparing a share pass through garde, which
 * lets one run at a time by means of m_occupe. The background lambdas capture the service and not
 * the page, so they touch no widget.
 */
#include "maintenance/ui/sauvegarde_page.h"

#include "core/app_settings_service.h"
#include "core/horloge.h"
#include "platform/file_picker.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"
#include "ui/theme/module_theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// Result of one load, filled in the background and copied into the page's members by the success
// callback, so the work itself never writes to the page. The defaults are overwritten by the
// stored settings before the value is returned.
struct Chargement {
    bool automatique = true;
    int nombre = 7;
    QList<BackupInfo> liste;
};

// The card has no parent yet; it gets one when it is added to the column, so the caller has to
// place it.
Card* carteSimple() {
    auto* carte = new Card;
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(18, 14, 18, 14);
    carte->contenu()->setSpacing(10);
    return carte;
}

// The text stays empty until retranslate fills it. The size follows the label's default font: 10
// points become 11.
QLabel* titreSection() {
    auto* titre = new QLabel;
    QFont police = titre->font();
    police.setBold(true);
    police.setPointSizeF(police.pointSizeF() * 1.1);
    titre->setFont(police);
    return titre;
}

} // namespace

SauvegardePage::SauvegardePage(SauvegardeService& sauvegardes, AppSettingsService& reglages,
                               FilePicker& selecteur, QWidget* parent)
    : Page(parent), m_service(sauvegardes), m_reglages(reglages), m_selecteur(selecteur) {
    setObjectName(QStringLiteral("backup-page"));
    m_squelette.remplir(this);
    // Set here as well as in retranslate, which cannot run yet because it writes to widgets that
    // the parts have still to create.
    m_squelette.cadre()->setTitle(selon("Sauvegarde & Restauration", "Backup & Restore"));
    m_squelette.colonne()->colonne()->setSpacing(14);
    // Only the spinner shows while the list loads: the column is built behind it, one part a
    // turn of the event loop, and shown a turn after its last part, so that opening the page
    // never holds the window for a whole frame.
    m_squelette.afficherChargement(true);
    // The load may end before or after the construction. m_chargement and m_parties record how far
    // each has come, so the one that ends last knows that the list can be drawn.
    charger();
    BackgroundTask::poursuivre(this, [this] { return etapeConstruction(); });
}

// Builds one part per call and returns true while another call is wanted. If the last part is done
// but the list is still loading, it returns false and leaves the showing to apresChargement.
bool SauvegardePage::etapeConstruction() {
    if (m_parties < kParties) {
        // m_parties is raised before the part runs. During the last part it therefore already
        // equals kParties, which lets afficher, reached through the retranslation, get past its
        // own guard.
        construirePartie(m_parties++);
        // Once the list is there, one turn more to show the column.
        return m_parties < kParties || !m_chargement;
    }
    montrer();
    return false;
}

// Builds the remaining parts at once, for callers about to touch widgets that may not exist yet.
// With nothing left to build the loop is skipped, so it can be called again at no cost, and a
// construction step still queued finds no part to build twice.
void SauvegardePage::construireTout() {
    while (m_parties < kParties) {
        construirePartie(m_parties++);
    }
    if (!m_chargement) {
        montrer();
    }
}

void SauvegardePage::montrer() {
    // Several paths lead here, so the flag makes the change from spinner to column happen once.
    if (!m_montre) {
        m_montre = true;
        m_squelette.afficherChargement(false);
    }
}

// Called after a load whether it succeeded or failed, so that a failure also ends the loading
// state and lets the error card appear.
void SauvegardePage::apresChargement() {
    m_chargement = false;
    // Still being built: its last part shows what came.
    if (m_parties < kParties) {
        return;
    }
    afficher();
    if (!m_montre) {
        BackgroundTask::poursuivre(this, [this] {
            montrer();
            return false;
        });
    }
}

// The order of the cases is the order on screen, since each part appends to the same column. A
// part must run only once: a second run would add its widgets again and make the members point to
// the new ones.
void SauvegardePage::construirePartie(int partie) {
    QVBoxLayout* colonne = m_squelette.colonne()->colonne();
    // Each part is styled here, in its own turn, while the column is hidden: shown at once
    // with the loaded list, the whole column would be polished in the turn the list arrives.
    const auto placer = [colonne](QWidget* w) {
        colonne->addWidget(w);
        w->ensurePolished();
    };
    switch (partie) {
    case 0: {
        m_barre = new LinearProgressBar;
        m_barre->setObjectName(QStringLiteral("backup-busy"));
        m_barre->setVisible(false);
        placer(m_barre);

        m_carteErreur = new ListTileCard;
        m_carteErreur->setObjectName(QStringLiteral("backup-error-card"));
        m_carteErreur->setGlyphe(Glyphes::Glyphe::ErreurCercle);
        m_carteErreur->setCouleurAccent(QColor::fromRgb(ModuleTheme::error));
        m_reessayer = new OutlinedButton;
        m_reessayer->setObjectName(QStringLiteral("backup-retry"));
        m_carteErreur->setFin(m_reessayer);
        m_carteErreur->setVisible(false);
        // Retrying repeats the whole load, settings and automatic backup included. A success
        // clears m_erreur, which hides this card again.
        connect(m_reessayer, &QPushButton::clicked, this, &SauvegardePage::charger);
        placer(m_carteErreur);

        m_carteEtat = new ListTileCard;
        m_carteEtat->setObjectName(QStringLiteral("backup-state-card"));
        m_carteEtat->setGlyphe(Glyphes::Glyphe::Bouclier);
        m_carteEtat->setLignesMax(2);
        placer(m_carteEtat);
        break;
    }
    case 1: {
        auto* actions = carteSimple();
        actions->setObjectName(QStringLiteral("backup-actions-card"));
        m_titreActions = titreSection();
        actions->contenu()->addWidget(m_titreActions);
        auto* boutons = new QHBoxLayout;
        boutons->setSpacing(10);
        m_creer = new PrimaryButton;
        m_creer->setObjectName(QStringLiteral("backup-create"));
        m_restaurer = new OutlinedButton;
        m_restaurer->setObjectName(QStringLiteral("backup-restore-file"));
        boutons->addWidget(m_creer, 1);
        boutons->addWidget(m_restaurer, 1);
        actions->contenu()->addLayout(boutons);
        connect(m_creer, &QPushButton::clicked, this, &SauvegardePage::creer);
        connect(m_restaurer, &QPushButton::clicked, this, &SauvegardePage::restaurerDepuisFichier);
        placer(actions);
        break;
    }
    case 2: {
        auto* reglagesCarte = carteSimple();
        reglagesCarte->setObjectName(QStringLiteral("backup-settings-card"));
        m_interrupteur = new SwitchRow;
        m_interrupteur->setObjectName(QStringLiteral("backup-automatic"));
        m_interrupteur->setChecked(true);
        m_conservation = new SelectField;
        m_conservation->setObjectName(QStringLiteral("backup-retention"));
        m_conservation->setOptions({{QStringLiteral("3"), 3},
                                    {QStringLiteral("5"), 5},
                                    {QStringLiteral("7"), 7},
                                    {QStringLiteral("10"), 10}});
        m_conservation->setValeur(7);
        reglagesCarte->contenu()->addWidget(m_interrupteur);
        reglagesCarte->contenu()->addWidget(m_conservation);
        // Each of the two handlers takes the changed setting from its signal and the other one
        // from its widget, so that both are saved together. Switching off with 7 chosen calls
        // changerReglages(false, 7).
        connect(m_interrupteur, &SwitchRow::bascule, this,
                [this](bool actif) { changerReglages(actif, m_conservation->valeur().toInt()); });
        connect(m_conservation, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
            changerReglages(m_interrupteur->isChecked(), valeur.toInt());
        });
        placer(reglagesCarte);
        break;
    }
    case 3: {
        m_historique = titreSection();
        m_historique->setObjectName(QStringLiteral("backup-history-title"));
        placer(m_historique);
        m_carteVide = new ListTileCard;
        m_carteVide->setObjectName(QStringLiteral("backup-empty-card"));
        m_carteVide->setGlyphe(Glyphes::Glyphe::Historique);
        m_carteVide->setVisible(false);
        placer(m_carteVide);
        // The backup cards have a layout of their own, so that afficher can empty it without
        // touching the fixed widgets above. The stretch after it takes the spare height and keeps
        // everything at the top.
        m_cartes = new QVBoxLayout;
        m_cartes->setSpacing(10);
        colonne->addLayout(m_cartes);
        colonne->addStretch(1);
        break;
    }
    default:
        // The texts, and the cards of a list already loaded, still behind the spinner.
        connectRetranslation();
        break;
    }
}

void SauvegardePage::retranslate() {
    m_squelette.cadre()->setTitle(selon("Sauvegarde & Restauration", "Backup & Restore"));
    m_reessayer->setText(selon("Réessayer", "Retry"));
    m_reessayer->setAccessibleName(m_reessayer->text());
    m_titreActions->setText(selon("Actions", "Actions"));
    m_creer->setText(selon("Créer une sauvegarde", "Create backup"));
    m_creer->setAccessibleName(m_creer->text());
    m_restaurer->setText(selon("Restaurer une sauvegarde", "Restore backup"));
    m_restaurer->setAccessibleName(m_restaurer->text());
    m_interrupteur->setTitre(selon("Sauvegarde automatique", "Automatic backup"));
    m_interrupteur->setSousTitre(
        selon("Une copie locale maximum par jour", "At most one local copy per day"));
    m_conservation->setLibelle(selon("Sauvegardes automatiques conservées", "Automatic backups retained"));
    m_historique->setText(selon("Historique local", "Local history"));
    m_carteVide->setTitre(selon("Aucune sauvegarde locale. Créez une copie pour protéger vos données.",
                                "No local backups. Create a copy to protect your data."));
    // The state card and the backup cards hold sentences already composed in one language, so they
    // are built again instead of being relabelled here.
    afficher();
}

void SauvegardePage::charger() {
    BackgroundTask::lancer<Chargement>(
        this,
        [&service = m_service, &reglages = m_reglages] {
            Chargement c;
            c.automatique = reglages.sauvegardeAutomatiqueActivee();
            c.nombre = reglages.nombreSauvegardesConservees();
            // Comes before the listing, so that a copy made now is already in the list. If it
            // throws, the listing is skipped and the whole load counts as failed.
            service.creerSauvegardeAutomatiqueSiNecessaire();
            c.liste = service.listerSauvegardesLocales();
            return c;
        },
        [this](const Chargement& c) {
            m_automatique = c.automatique;
            m_nombre = c.nombre;
            m_liste = c.liste;
            m_erreur.clear();
            apresChargement();
        },
        [this](std::exception_ptr) {
            // The list and the settings held by the page keep their former values on failure; only
            // the error text changes.
            m_erreur =
                selon("Impossible de charger les sauvegardes locales.", "Unable to load local backups.");
            apresChargement();
        });
}

// Reads the list again after an operation, leaving out the settings and the automatic backup that
// charger also handles. On failure the previous list stays on screen and a message reports the
// error.
void SauvegardePage::recharger() {
    BackgroundTask::lancer<QList<BackupInfo>>(
        this, [&service = m_service] { return service.listerSauvegardesLocales(); },
        [this](const QList<BackupInfo>& liste) {
            m_liste = liste;
            afficher();
        },
        [this](std::exception_ptr erreur) { echec(erreur); });
}

void SauvegardePage::afficher() {
    // Some of the widgets used below do not exist before the last part. Nothing is lost by
    // returning, since the last part draws from the same members.
    if (m_parties < kParties) {
        return;
    }
    m_carteErreur->setVisible(!m_erreur.isEmpty());
    m_carteErreur->setTitre(m_erreur);
    m_interrupteur->setChecked(m_automatique);
    m_conservation->setValeur(m_nombre);

    if (m_liste.isEmpty()) {
        m_carteEtat->setTitre(selon("Aucune sauvegarde", "No backup"));
        m_carteEtat->setSousTitre(
            selon("Créez votre première copie de sécurité.", "Create your first safety copy.") +
            QLatin1Char('\n') + selon("Aucune sauvegarde locale", "No local backups"));
    } else {
        // The first element is taken as the latest copy, so the service has to list the newest
        // first.
        const BackupInfo& recente = m_liste.first();
        // Whole elapsed days, with the remainder dropped: 47 hours are 169200 seconds and give 1,
        // still recent, while 48 hours are 172800 seconds and give 2, shown as old. A date ahead
        // of the clock gives zero or less and reads as recent.
        const qint64 jours = recente.date.secsTo(m_service.horloge().maintenant()) / 86400;
        m_carteEtat->setTitre(jours > 1 ? selon("Sauvegarde ancienne", "Old backup")
                                        : selon("Sauvegarde récente", "Recent backup"));
        const QString nombre = m_liste.size() == 1 ? selon("1 sauvegarde locale", "1 local backup")
                                                   : QString::number(m_liste.size()) +
                                                         selon(" sauvegardes locales", " local backups");
        m_carteEtat->setSousTitre(recente.dateLisible() + selon(" à ", " at ") + recente.heureLisible() +
                                  QStringLiteral(" · ") + recente.tailleLisible() + QLatin1Char('\n') +
                                  nombre);
    }
    // During the load an empty list only means that nothing has arrived yet, so the card waits for
    // the end of it.
    m_carteVide->setVisible(!m_chargement && m_liste.isEmpty());

    // The menus belong to the cards deleted below. Their pointers are dropped first, so that
    // setOccupe does not walk over deleted buttons.
    m_menus.clear();
    // takeAt hands over the layout item, but deleting the item does not delete its widget, so both
    // are deleted. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* element = m_cartes->takeAt(0)) {
        delete element->widget();
        delete element;
    }
    for (const BackupInfo& info : std::as_const(m_liste)) {
        ListTileCard* carte = carteSauvegarde(info);
        m_cartes->addWidget(carte);
        carte->ensurePolished();
    }
    // The menus just created know nothing of a running operation; this applies the current busy
    // state to them when the list is redrawn in the middle of one.
    setOccupe(m_occupe);
}

ListTileCard* SauvegardePage::carteSauvegarde(const BackupInfo& info) {
    auto* carte = new ListTileCard;
    carte->setObjectName(QStringLiteral("backup-card"));
    carte->setGlyphe(info.type == TypeSauvegarde::Automatique ? Glyphes::Glyphe::Historique
                     : info.type == TypeSauvegarde::Securite  ? Glyphes::Glyphe::Bouclier
                                                              : Glyphes::Glyphe::Enregistrer);
    carte->setTitre(SauvegardeService::libelle(info.type));
    carte->setLignesMax(3);
    carte->setSousTitre(info.dateLisible() + selon(" à ", " at ") + info.heureLisible() +
                        QStringLiteral(" · ") + info.tailleLisible() + QLatin1Char('\n') + info.nom);
    carte->setAccessibleName(info.nom);
    auto* menu = new ActionMenuButton(QStringLiteral("Actions"));
    menu->setObjectName(QStringLiteral("backup-card-menu"));
    // The labels follow the language but the second values do not. The handler below compares
    // against those values, so a change here has to be made there too.
    menu->setEntrees([] {
        return QList<ActionMenuButton::Entree>{
            {Page::selon("Restaurer", "Restore"), QStringLiteral("restaurer")},
            {Page::selon("Partager", "Share"), QStringLiteral("partager")},
            {Page::selon("Supprimer", "Delete"), QStringLiteral("supprimer")}};
    });
    // A copy of the path, because `info` refers to an element of m_liste and a reload replaces
    // that list while the card's handler still needs the path.
    const QString chemin = info.chemin;
    connect(menu, &ActionMenuButton::entreeChoisie, this, [this, chemin](const QString& valeur) {
        if (valeur == QLatin1String("restaurer")) {
            confirmerEtRestaurer(chemin);
        } else if (valeur == QLatin1String("partager")) {
            partager(chemin);
        } else if (valeur == QLatin1String("supprimer")) {
            confirmerSuppression(chemin);
        }
    });
    carte->setFin(menu);
    m_menus << menu;
    return carte;
}

void SauvegardePage::setOccupe(bool occupe) {
    // The lines below use widgets from several parts, so the missing ones are built first.
    construireTout();
    m_occupe = occupe;
    m_barre->setVisible(occupe);
    m_creer->setEnabled(!occupe);
    m_restaurer->setEnabled(!occupe);
    m_interrupteur->setEnabled(!occupe);
    m_interrupteur->setModifiable(!occupe);
    m_conservation->setEnabled(!occupe);
    for (ActionMenuButton* menu : std::as_const(m_menus)) {
        menu->setEnabled(!occupe);
    }
}

// `erreur` must hold an exception, as rethrowing a null pointer is undefined. The rethrow serves
// to find its type: a SauvegardeException brings its own message for the user, and anything else
// keeps the general text.
void SauvegardePage::echec(std::exception_ptr erreur) {
    QString message = selon("L’opération n’a pas pu être terminée.", "The operation could not be completed.");
    try {
        std::rethrow_exception(erreur);
    } catch (const SauvegardeException& e) {
        message = e.message();
    } catch (...) {
    }
    MessageBar::show(this, message, MessageBar::Kind::Error);
}

// Runs `travail` in the background with the controls disabled, then `succes` if it is not empty. A
// request made while another is running is dropped, not queued.
void SauvegardePage::garde(std::function<void()> travail, std::function<void()> succes) {
    if (m_occupe) {
        return;
    }
    setOccupe(true);
    BackgroundTask::lancer(
        this, std::move(travail),
        [this, succes = std::move(succes)] {
            // Released before `succes`, which may start a further step that refuses to run while
            // busy. After an import, confirmerEtRestaurer would otherwise return at once without
            // asking anything.
            setOccupe(false);
            if (succes) {
                succes();
            }
        },
        [this](std::exception_ptr erreur) {
            setOccupe(false);
            echec(erreur);
        });
}

void SauvegardePage::creer() {
    // Written by the work and read later by the callbacks. Shared ownership keeps the path alive
    // until the sharing dialog has been answered.
    auto fichier = std::make_shared<QString>();
    garde([&service = m_service, fichier] { *fichier = service.creerSauvegardeManuelle(); },
          [this, fichier] {
              // The reload does not set m_occupe, so a share accepted in the dialog below is not
              // refused while the list is being read.
              recharger();
              MessageBar::show(this, selon("Sauvegarde créée avec succès.", "Backup created successfully."),
                               MessageBar::Kind::Success);
              // The answer may come after the page has been destroyed. The QPointer is null in
              // that case and the answer is ignored.
              QPointer<SauvegardePage> page(this);
              auto* dialogue = ConfirmationDialog::demander(
                  this, selon("Sauvegarde créée", "Backup created"),
                  selon("Souhaitez-vous partager cette sauvegarde ?", "Would you like to share this backup?"),
                  selon("Partager", "Share"), selon("Plus tard", "Later"), [page, fichier](bool partager) {
                      if (partager && page) {
                          page->partager(*fichier);
                      }
                  });
              dialogue->setObjectName(QStringLiteral("backup-created-dialog"));
          });
}

void SauvegardePage::restaurerDepuisFichier() {
    // Tested before the picker opens, because garde would drop the chosen file afterwards.
    if (m_occupe) {
        return;
    }
    std::optional<QString> choisi;
    try {
        choisi = m_selecteur.choisirFichier(this, selon("Restaurer une sauvegarde", "Restore backup"),
                                            QStringLiteral("db"));
    } catch (const std::exception&) {
        MessageBar::show(this, selon("Impossible d’accéder au fichier.", "Unable to access the file."),
                         MessageBar::Kind::Error);
        return;
    }
    // An empty result ends the request without a message; only an exception from the picker is
    // reported as an error.
    if (!choisi) {
        return;
    }
    // The picked file is copied by stream into the import folder; only that copy is used.
    auto importe = std::make_shared<QString>();
    garde([&service = m_service, importe,
           fichier = *choisi] { *importe = service.preparerFichierSelectionne(fichier); },
          [this, importe] { confirmerEtRestaurer(*importe); });
}

// Validates the file in the background, then asks for confirmation, and calls restaurer only on a
// yes. It is reached from a card's menu and, for a picked file, once the import is done. The
// validation does not set m_occupe, so restaurer tests it again through garde.
void SauvegardePage::confirmerEtRestaurer(const QString& fichier) {
    if (m_occupe) {
        return;
    }
    struct Verdict {
        ValidationSauvegarde validation;
        bool synchronise = false;
    };
    BackgroundTask::lancer<Verdict>(
        this,
        [&service = m_service, fichier] {
            Verdict v;
            v.validation = service.validerSauvegarde(fichier);
            // The synchronisation state is asked for only when the file is valid, since an invalid
            // one ends with its own message and never reaches the confirmation text that uses it.
            v.synchronise = v.validation.valide && service.appareilSynchronise();
            return v;
        },
        [this, fichier](const Verdict& verdict) {
            if (!verdict.validation.valide) {
                MessageBar::show(this, verdict.validation.message, MessageBar::Kind::Error);
                return;
            }
            QString message =
                selon("Toutes les données actuellement présentes dans l’application seront remplacées par "
                      "celles de cette sauvegarde. Une copie de sécurité sera créée automatiquement avant la "
                      "restauration.",
                      "All data currently in the application will be replaced with the data from this "
                      "backup. A safety copy will be created automatically before restoration.");
            if (verdict.synchronise) {
                message += QStringLiteral("\n\n") +
                           selon("Les changements synchronisés depuis cette sauvegarde reviendront à la "
                                 "prochaine synchronisation.",
                                 "Changes synchronised since this backup will come back at the next "
                                 "synchronisation.");
            }
            QPointer<SauvegardePage> page(this);
            auto* dialogue = ConfirmationDialog::demander(
                this, selon("Restaurer cette sauvegarde ?", "Restore this backup?"), message,
                selon("Restaurer mes données", "Restore my data"), selon("Annuler", "Cancel"),
                [page, fichier](bool confirme) {
                    if (confirme && page) {
                        page->restaurer(fichier);
                    }
                });
            dialogue->setObjectName(QStringLiteral("backup-restore-dialog"));
            dialogue->boutonConfirmer()->setCouleurs(QColor::fromRgb(ModuleTheme::error), Qt::white);
        },
        [this](std::exception_ptr erreur) { echec(erreur); });
}

void SauvegardePage::restaurer(const QString& fichier) {
    garde([&service = m_service, fichier] { service.restaurerSauvegarde(fichier); },
          [this] {
              // The set of copies may have changed, as the confirmation text announces a safety
              // copy made before the restoration.
              recharger();
              auto* dialogue = ConfirmationDialog::demander(
                  this, selon("Restauration terminée", "Restore complete"),
                  selon("Vos données ont été restaurées. Revenez au tableau de bord pour actualiser les "
                        "informations affichées.",
                        "Your data has been restored. Return to the dashboard to refresh the displayed "
                        "information."),
                  selon("Compris", "Got it"), QString(), [](bool) {});
              dialogue->setObjectName(QStringLiteral("backup-restored-dialog"));
              // This dialog only informs: its callback ignores the answer, so the second button,
              // which has no label, is hidden.
              dialogue->boutonAnnuler()->hide();
          });
}

void SauvegardePage::confirmerSuppression(const QString& fichier) {
    if (m_occupe) {
        return;
    }
    QPointer<SauvegardePage> page(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, selon("Supprimer cette sauvegarde ?", "Delete this backup?"), QString(),
        selon("Supprimer", "Delete"), selon("Annuler", "Cancel"), [page, fichier](bool confirme) {
            // The page is tested before anything of it is used, including the service that the
            // next lambda captures through it.
            if (!confirme || !page) {
                return;
            }
            page->garde([&service = page->m_service, fichier] { service.supprimerSauvegarde(fichier); },
                        [page] {
                            page->recharger();
                            MessageBar::show(page, selon("Sauvegarde supprimée.", "Backup deleted."),
                                             MessageBar::Kind::Success);
                        });
        });
    dialogue->setObjectName(QStringLiteral("backup-delete-dialog"));
    dialogue->boutonConfirmer()->setCouleurs(QColor::fromRgb(ModuleTheme::error), Qt::white);
}

void SauvegardePage::partager(const QString& fichier) {
    // The file is read on the worker; the share (a save dialog on the desktop) opens here, on
    // the window's thread.
    auto document = std::make_shared<DocumentPartage>();
    garde([&service = m_service, fichier, document] { *document = service.preparerPartage(fichier); },
          [this, document] {
              try {
                  // Runs after the work has ended, so garde's error callback, which receives the
                  // failures of the work, does not cover it. The exception is caught here and
                  // given to echec, so that the user gets the same kind of message.
                  m_service.partager(*document);
              } catch (...) {
                  echec(std::current_exception());
              }
          });
}

// Applies a change of either setting to the page at once, then saves it in the background. It does
// not go through garde, so the controls stay enabled meanwhile.
void SauvegardePage::changerReglages(bool automatique, int nombre) {
    construireTout();
    // The members change first because recharger ends in afficher, which writes them back into the
    // widgets: with the old values there, the switch and the list of counts would jump back.
    m_automatique = automatique;
    m_nombre = nombre;
    m_interrupteur->setChecked(automatique);
    m_conservation->setValeur(nombre);
    BackgroundTask::lancer(
        this,
        [&service = m_service, automatique, nombre] {
            // Saving comes before cleaning, and both get the same count. If saving throws, the
            // cleaning is skipped. The list is read again on success, since the cleaning may have
            // removed copies.
            service.enregistrerParametres(automatique, nombre);
            service.nettoyerAnciennesSauvegardes(nombre);
        },
        [this] { recharger(); }, [this](std::exception_ptr erreur) { echec(erreur); });
}

} // namespace zelvan
