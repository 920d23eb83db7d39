/*
 * Runs the document actions of one recorded sale from a modal sheet: preview, print, share, save
 * as PDF and direct thermal printing. The settings are loaded first, and until then actions are
 * refused. An action then marks the sheet busy, and all but direct thermal printing first prepare
 * a document in the chosen format. Printing goes on through questions and callbacks, so the busy
 * state can last across several dialogs. The path ends in terminerAction(), directly or through
 * echec(), which frees the buttons for the next action.
 */
#include "sales/ui/document_vente_actions_sheet.h"

#include "core/app_settings_service.h"
#include "printing/imprimante_service.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// The order of the buttons; the thermal print has none.
const QList<ActionDocumentVente> actionsBoutons{ActionDocumentVente::apercu, ActionDocumentVente::imprimer,
                                                ActionDocumentVente::partager,
                                                ActionDocumentVente::enregistrer};
// The buttons' texts in both languages, so that the row is measured for the longer one.
const QList<QPair<const char*, const char*>> textesBoutons{{"Aperçu", "Preview"},
                                                           {"Imprimer", "Print"},
                                                           {"Partager", "Share"},
                                                           {"Enregistrer en PDF", "Save as PDF"}};
constexpr int espacementBoutons = 10;
constexpr int largeurFeuille = 860;
constexpr int margeFeuille = 24;

// Answers shared by the questions of this sheet. Each dialog offers a few of them, and its
// callback receives the chosen one as an optional int. An empty optional equals none of them, so
// it falls through to the branch that ends the action.
enum Choix {
    choixConfigurer,
    choixPdf,
    choixThermique,
    choixAnnulerImpression,
    choixPlusTard,
    choixMaintenant,
    choixEnregistrerPdf
};
} // namespace

// Builds both pages of the stack, then fills in the texts and starts loading the settings. The
// sheet is usable only when that load has ended, well or badly; an initial action waits for it too
// and runs only if it succeeded.
DocumentVenteActionsSheet::DocumentVenteActionsSheet(DocumentVenteActionsService& actions,
                                                     AppSettingsService& reglages, const VenteGroupe& vente,
                                                     const QList<DetailVente>& details, bool reimpression,
                                                     std::optional<ActionDocumentVente> actionInitiale,
                                                     Ouvertures ouvertures, QWidget* parent)
    : QDialog(parent), m_actions(actions), m_reglages(reglages), m_vente(vente), m_details(details),
      m_reimpression(reimpression), m_actionInitiale(actionInitiale), m_ouvertures(std::move(ouvertures)),
      m_pile(new QStackedWidget), m_titre(new QLabel), m_champFormat(new SelectField),
      m_barre(new LinearProgressBar) {
    setObjectName(QStringLiteral("document-vente-sheet"));
    setModal(true);
    setMinimumWidth(largeurFeuille);
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(margeFeuille, 10, margeFeuille, 22);
    racine->setSpacing(0);
    // The handle of a sheet drawn from the bottom.
    auto* poignee = new QWidget;
    poignee->setObjectName(QStringLiteral("document-vente-sheet-handle"));
    poignee->setFixedSize(40, 4);
    poignee->setStyleSheet(StylesPages::fond(QColor::fromRgb(ModuleTheme::divider), 2));
    racine->addWidget(poignee, 0, Qt::AlignHCenter);
    racine->addSpacing(14);
    racine->addWidget(m_pile);

    // The loading page must be added first: charger() selects the pages by index, 0 for this one
    // and 1 for the page with the format and the buttons.
    auto* chargement = new QWidget;
    chargement->setObjectName(QStringLiteral("document-vente-sheet-loading"));
    chargement->setFixedHeight(160);
    auto* c = new QVBoxLayout(chargement);
    c->addWidget(new CircularProgress(40), 0, Qt::AlignCenter);
    m_pile->addWidget(chargement);

    auto* pret = new QWidget;
    auto* colonne = new QVBoxLayout(pret);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(14);
    m_titre->setObjectName(QStringLiteral("document-vente-sheet-title"));
    m_titre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_titre, 17, QFont::Bold);
    colonne->addWidget(m_titre);
    m_champFormat->setObjectName(QStringLiteral("document-vente-format"));
    colonne->addWidget(m_champFormat);
    // Same order as actionsBoutons and textesBoutons. The three lists are read with one index, so
    // a button added, removed or moved in one has to change in the others as well.
    const QList<QPair<QString, Glyphes::Glyphe>> boutons{
        {QStringLiteral("document-vente-apercu"), Glyphes::Glyphe::Oeil},
        {QStringLiteral("document-vente-imprimer"), Glyphes::Glyphe::Imprimante},
        {QStringLiteral("document-vente-partager"), Glyphes::Glyphe::FlecheSortieDiagonale},
        {QStringLiteral("document-vente-enregistrer"), Glyphes::Glyphe::Enregistrer},
    };
    // Equal cells as wide as the widest button's whole text, in either language: four in a
    // row when they fit the sheet, else two by two, so that no label is ever shortened.
    int largeur = 0;
    for (int i = 0; i < boutons.size(); ++i) {
        auto* b = new ZelvanButton(ZelvanButton::Genre::Contour);
        b->setObjectName(boutons[i].first);
        b->setIcone(boutons[i].second);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in
        // the sheet could then start an action.
        b->setAutoDefault(false);
        // Each text is set for real so that sizeHint() measures it with the button's own font and
        // icon. The second-language text is left on the button until retranslate() sets the right
        // one at the end of the constructor.
        for (const char* texte : {textesBoutons[i].first, textesBoutons[i].second}) {
            b->setText(QString::fromUtf8(texte));
            largeur = qMax(largeur, b->sizeHint().width());
        }
        // Copied for this turn of the loop and captured by value, since the click comes long after
        // the loop has ended.
        const ActionDocumentVente action = actionsBoutons[i];
        connect(b, &QPushButton::clicked, this, [this, action] { executer(action); });
        m_boutons << b;
    }
    // The room is 860 - 2 * 24 = 812. With a widest button of 195, four need 4 * 195 + 3 * 10 =
    // 810 and stay in one row; with 196 they need 814 and go two by two.
    const int colonnes = 4 * largeur + 3 * espacementBoutons <= largeurFeuille - 2 * margeFeuille ? 4 : 2;
    auto* rangee = new QWidget;
    rangee->setObjectName(QStringLiteral("document-vente-actions"));
    auto* grille = new QGridLayout(rangee);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setSpacing(espacementBoutons);
    for (int i = 0; i < m_boutons.size(); ++i) {
        m_boutons[i]->setMinimumWidth(largeur);
        // Fills row by row: with two columns, button 3 goes to row 3 / 2 = 1, column 3 % 2 = 1;
        // with four columns it is in row 0, column 3.
        grille->addWidget(m_boutons[i], i / colonnes, i % colonnes);
    }
    for (int c = 0; c < colonnes; ++c) {
        grille->setColumnStretch(c, 1);
    }
    colonne->addWidget(rangee);
    m_barre->setObjectName(QStringLiteral("document-vente-progress"));
    m_barre->setVisible(false);
    colonne->addWidget(m_barre);
    m_pile->addWidget(pret);

    // An invalid value leaves the last format in place, so m_format holds a usable one at all
    // times. The choice is kept in the sheet and is not written to the settings here.
    connect(m_champFormat, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        if (valeur.isValid()) {
            m_format = static_cast<FormatPapierImpression>(valeur.toInt());
        }
    });
    // Has to come after the buttons are built, since it writes their texts, and before charger(),
    // so that the format list has its options when the loaded format is selected in it.
    retranslate();
    charger();
}

QString DocumentVenteActionsSheet::selon(const char* francais, const char* anglais) const {
    return Page::selon(francais, anglais);
}

// A4 leaves the switch and takes the last return, which also gives a text to a value outside the
// listed formats.
QString DocumentVenteActionsSheet::libelleFormat(FormatPapierImpression format) {
    switch (format) {
    case FormatPapierImpression::thermique58mm:
        return Page::selon("Ticket thermique 58 mm", "58 mm thermal receipt");
    case FormatPapierImpression::thermique80mm:
        return Page::selon("Ticket thermique 80 mm", "80 mm thermal receipt");
    case FormatPapierImpression::a4:
        break;
    }
    return Page::selon("Facture A4", "A4 invoice");
}

// Can be called again at any time after construction: it changes texts and keeps the state. The
// format options are rebuilt because their labels depend on the language, then the selection is
// put back from m_format.
void DocumentVenteActionsSheet::retranslate() {
    setWindowTitle(selon("Document de vente", "Sale document"));
    m_titre->setText(selon("Document de vente", "Sale document"));
    m_champFormat->setLibelle(selon("Format pour cette action", "Format for this action"));
    QList<QPair<QString, QVariant>> options;
    for (const auto f : {FormatPapierImpression::thermique58mm, FormatPapierImpression::thermique80mm,
                         FormatPapierImpression::a4}) {
        options.append({libelleFormat(f), static_cast<int>(f)});
    }
    m_champFormat->setOptions(options);
    m_champFormat->setValeur(static_cast<int>(m_format));
    for (int i = 0; i < m_boutons.size(); ++i) {
        const QString texte = selon(textesBoutons[i].first, textesBoutons[i].second);
        m_boutons[i]->setText(texte);
        m_boutons[i]->setAccessibleName(texte);
    }
    m_barre->setAccessibleName(selon("Action en cours", "Action in progress"));
}

// Gives null for an action that has no button, such as the thermal print: indexOf() returns -1 for
// it. Callers must check before using the result.
ZelvanButton* DocumentVenteActionsSheet::bouton(ActionDocumentVente action) const {
    const int i = static_cast<int>(actionsBoutons.indexOf(action));
    return i >= 0 ? m_boutons[i] : nullptr;
}

// Shows the loading page, reads the settings in a task and switches to the ready page when the
// task reports back. The work is given the settings service alone and does not touch the sheet;
// the widgets change in the two callbacks.
void DocumentVenteActionsSheet::charger() {
    m_pile->setCurrentIndex(0);
    BackgroundTask::lancer<DocumentVenteSettings>(
        this, [&reglages = m_reglages] { return reglages.chargerDocumentVente(); },
        [this](const DocumentVenteSettings& s) {
            m_format = restaurerFormatDocument(s.formatImpression);
            m_champFormat->setValeur(static_cast<int>(m_format));
            // Must be cleared before the initial action below, because executer() returns at once
            // while the load is marked as running.
            m_chargement = false;
            m_pile->setCurrentIndex(1);
            // The flag is set before the call, so that a further load could not run the initial
            // action, for example a print, a second time.
            if (m_actionInitiale && !m_actionInitialeLancee) {
                m_actionInitialeLancee = true;
                executer(*m_actionInitiale);
            }
        },
        [this](std::exception_ptr erreur) {
            // The format stays A4 and the initial action does not run.
            m_chargement = false;
            // The buttons are shown after a failed load too: the sheet still has a format, and
            // executer() accepts clicks again.
            m_pile->setCurrentIndex(1);
            message(selon("Impossible de charger les paramètres du document.",
                          "Unable to load the document settings.") +
                        QLatin1Char(' ') + BackgroundTask::message(erreur),
                    true);
        });
}

// Disabling the widgets stops the user, while m_occupe stops calls that do not come from a click.
// Both change here together so that they cannot disagree.
void DocumentVenteActionsSheet::setOccupe(bool occupe) {
    m_occupe = occupe;
    m_champFormat->setEnabled(!occupe);
    for (ZelvanButton* b : m_boutons) {
        b->setEnabled(!occupe);
    }
    m_barre->setVisible(occupe);
}

// The common end of an action. Each branch started by executer() has to reach it once its last
// dialog or task is over, whatever the outcome; a branch that forgets it leaves the format and the
// buttons disabled.
void DocumentVenteActionsSheet::terminerAction() {
    m_actionEnCours.reset();
    setOccupe(false);
}

// The bar goes on the parent when there is one, so it does not depend on the sheet being visible.
// A bar already there is dismissed first, so the newest message replaces the older one.
void DocumentVenteActionsSheet::message(const QString& texte, bool erreur) {
    QWidget* fenetre = parentWidget() ? parentWidget() : this;
    if (auto* barre = MessageBar::of(fenetre, false)) {
        barre->dismiss();
    }
    MessageBar::show(fenetre, texte, erreur ? MessageBar::Kind::Error : MessageBar::Kind::Success);
}

// Reports a failure and ends the action, so callers return right after it and must not call
// terminerAction() themselves. Sharing has its own text; the other actions share the general one,
// and the exception's own message is not shown.
void DocumentVenteActionsSheet::echec(ActionDocumentVente action) {
    message(action == ActionDocumentVente::partager
                ? selon("Échec du partage du document", "Document share failed")
                : selon("Impossible de générer le document.", "Unable to generate the document."),
            true);
    terminerAction();
}

// Entry point of the buttons and of the initial action. A call during the load or during another
// action is dropped, not queued.
void DocumentVenteActionsSheet::executer(ActionDocumentVente action) {
    if (m_occupe || m_chargement) {
        return;
    }
    // Kept for the whole action: imprimerSur() reads it much later to know which action a failure
    // belongs to.
    m_actionEnCours = action;
    setOccupe(true);
    // The thermal path prints from the sale and its lines, so it needs neither the prepared
    // document nor the chosen format.
    if (action == ActionDocumentVente::imprimerThermique) {
        imprimerThermiqueDirecte();
        return;
    }
    // The work receives copies of the format, the lines and the sale, so it does not read the
    // sheet's members while it runs.
    const FormatPapierImpression format = m_format;
    BackgroundTask::lancer<DocumentVentePrepare>(
        this,
        [&actions = m_actions, details = m_details, format, reimpression = m_reimpression, vente = m_vente] {
            return actions.preparer(details, format, reimpression, vente);
        },
        [this, action](const DocumentVentePrepare& prepare) {
            try {
                // Sharing and saving finish within this callback and end the action themselves.
                // Preview and print only start something here and return with the sheet still
                // busy; their own callbacks end the action later.
                switch (action) {
                case ActionDocumentVente::apercu:
                    // The action ends when the preview reports its closing. With no opener set,
                    // that report is made at once, so the sheet comes back instead of staying
                    // hidden and busy.
                    cacherPendant(
                        [this, prepare](std::function<void()> fin) {
                            if (m_ouvertures.apercu) {
                                m_ouvertures.apercu(parentWidget(), prepare, std::move(fin));
                            } else {
                                fin();
                            }
                        },
                        [this] { terminerAction(); });
                    return;
                case ActionDocumentVente::imprimer:
                    imprimerPdfOuThermique(prepare);
                    return;
                case ActionDocumentVente::partager: {
                    const std::optional<QString> chemin = m_actions.partager(prepare);
                    // Without a path there is no message: the action simply ends and the buttons
                    // are enabled again.
                    if (chemin) {
                        MessageBar::showWithAction(parentWidget() ? parentWidget() : this,
                                                   selon("Document enregistré.", "Document saved."),
                                                   MessageBar::Kind::Success,
                                                   selon("Ouvrir le dossier", "Open folder"),
                                                   [this, c = *chemin] { m_actions.ouvrirDossier(c); });
                    }
                    terminerAction();
                    return;
                }
                case ActionDocumentVente::enregistrer: {
                    const std::optional<QString> chemin = m_actions.enregistrerPdf(prepare);
                    if (chemin) {
                        MessageBar::showWithAction(
                            parentWidget() ? parentWidget() : this,
                            selon("Document prêt à être enregistré", "Document ready to save"),
                            MessageBar::Kind::Success, selon("Ouvrir le dossier", "Open folder"),
                            [this, c = *chemin] { m_actions.ouvrirDossier(c); });
                    }
                    terminerAction();
                    return;
                }
                // Already handled at the top of executer(), before any preparation. Should it
                // arrive here all the same, it leaves the switch and the action is ended below.
                case ActionDocumentVente::imprimerThermique:
                    break;
                }
            } catch (const std::exception&) {
                echec(action);
                return;
            }
            terminerAction();
        },
        [this, action](std::exception_ptr) { echec(action); });
}

// Hides the sheet while another page is in front. `ouvrir` receives a function that it must call
// when that page closes: this shows the sheet again and then runs `ensuite`. If it is not called,
// the sheet stays hidden and busy.
void DocumentVenteActionsSheet::cacherPendant(const std::function<void(std::function<void()>)>& ouvrir,
                                              std::function<void()> ensuite) {
    hide();
    // The other page may close after the sheet has been destroyed. The guarded pointer is then
    // null, and neither the sheet nor `ensuite`, which captures it, is touched.
    QPointer<DocumentVenteActionsSheet> moi(this);
    ouvrir([moi, ensuite = std::move(ensuite)] {
        if (!moi) {
            return;
        }
        moi->open();
        ensuite();
    });
}

// Looks up the default thermal printer, then asks how to print: PDF or printer settings when there
// is none, PDF or direct thermal when there is one. The prepared document is copied into the
// callbacks because the answer comes after this method has returned.
void DocumentVenteActionsSheet::imprimerPdfOuThermique(const DocumentVentePrepare& prepare) {
    BackgroundTask::lancer<std::optional<ImprimanteConfiguree>>(
        this,
        [&actions = m_actions, reimpression = m_reimpression] {
            return actions.recupererImprimanteThermiqueParDefaut(reimpression);
        },
        [this, prepare](const std::optional<ImprimanteConfiguree>& imprimante) {
            const auto imprimerPdf = [this, prepare] {
                // The thermal lookup says nothing about ordinary printers, so this is checked
                // separately, and only once the PDF has been chosen.
                if (!m_actions.imprimanteDisponible()) {
                    proposerEnregistrement(prepare);
                    return;
                }
                // This runs from the dialog's answer, long after the try block in executer() has
                // been left, so an exception has to be caught here for the sheet to be released.
                try {
                    m_actions.imprimer(prepare);
                } catch (const std::exception&) {
                    echec(ActionDocumentVente::imprimer);
                    return;
                }
                terminerAction();
            };
            ChoiceDialog* q = nullptr;
            if (!imprimante) {
                q = new ChoiceDialog(selon("Imprimer", "Print"),
                                     selon("Aucune imprimante thermique configurée ; le PDF est disponible.",
                                           "No thermal printer is configured; the PDF is available."),
                                     this);
                q->setObjectName(QStringLiteral("document-vente-sans-imprimante"));
                q->ajouterChoix(QStringLiteral("document-vente-configurer"), selon("Configurer", "Configure"),
                                ZelvanButton::Genre::Contour, Glyphes::Glyphe::Parametres, choixConfigurer);
                q->ajouterChoix(QStringLiteral("document-vente-imprimer-pdf"),
                                selon("Imprimer le PDF", "Print PDF"), ZelvanButton::Genre::Plein,
                                Glyphes::Glyphe::Document, choixPdf);
            } else {
                // The name and the paper width are filled in: a 58 mm printer named Caisse reads
                // "Caisse (58)".
                q = new ChoiceDialog(
                    selon("Mode d’impression", "Printing mode"),
                    selon("Imprimante thermique disponible : %1 (%2)", "Thermal printer available: %1 (%2)")
                        .arg(imprimante->nom)
                        .arg(imprimante->largeurPapierMm),
                    this);
                q->setObjectName(QStringLiteral("document-vente-mode-impression"));
                q->ajouterChoix(QStringLiteral("document-vente-imprimer-pdf"),
                                selon("Imprimer le PDF", "Print PDF"), ZelvanButton::Genre::Contour,
                                Glyphes::Glyphe::Document, choixPdf);
                q->ajouterChoix(QStringLiteral("document-vente-thermique-directe"),
                                selon("Thermique directe", "Direct thermal"), ZelvanButton::Genre::Plein,
                                Glyphes::Glyphe::Imprimante, choixThermique);
            }
            m_question = q;
            q->ouvrir([this, imprimante, imprimerPdf](std::optional<int> choix) {
                if (choix == choixPdf) {
                    imprimerPdf();
                } else if (choix == choixConfigurer) {
                    // Coming back from the printer settings ends the action without printing, even
                    // if a printer has just been added. The user presses Print again, and the
                    // lookup is then made afresh.
                    cacherPendant(
                        [this](std::function<void()> fin) {
                            if (m_ouvertures.imprimantes) {
                                m_ouvertures.imprimantes(parentWidget(), std::move(fin));
                            } else {
                                fin();
                            }
                        },
                        [this] { terminerAction(); });
                } else if (choix == choixThermique && imprimante) {
                    // Reached only with a printer found, which the condition checks before the
                    // optional is read. The true lets a first failure offer another try.
                    imprimerSur(*imprimante, true);
                } else {
                    terminerAction();
                }
            });
        },
        [this](std::exception_ptr) { echec(ActionDocumentVente::imprimer); });
}

// Last step of the PDF path on a computer with no printer. Saving reuses the document already
// prepared. Cancelling, or closing without an answer, goes straight to the end of the action.
void DocumentVenteActionsSheet::proposerEnregistrement(const DocumentVentePrepare& prepare) {
    // Without a printer the print dialog would have nothing to offer: the PDF can still be
    // kept and printed elsewhere.
    auto* q = new ChoiceDialog(selon("Imprimer", "Print"),
                               selon("Aucune imprimante n’est installée sur cet ordinateur.",
                                     "No printer is installed on this computer."),
                               this);
    q->setObjectName(QStringLiteral("document-vente-aucune-imprimante"));
    q->ajouterChoix(QStringLiteral("document-vente-annuler-impression"), selon("Annuler", "Cancel"),
                    ZelvanButton::Genre::Contour, std::nullopt, choixAnnulerImpression);
    q->ajouterChoix(QStringLiteral("document-vente-enregistrer-pdf"), selon("Enregistrer le PDF", "Save PDF"),
                    ZelvanButton::Genre::Plein, Glyphes::Glyphe::Document, choixEnregistrerPdf);
    m_question = q;
    q->ouvrir([this, prepare](std::optional<int> choix) {
        if (choix == choixEnregistrerPdf) {
            try {
                const std::optional<QString> chemin = m_actions.enregistrerPdf(prepare);
                if (chemin) {
                    MessageBar::showWithAction(parentWidget() ? parentWidget() : this,
                                               selon("Document enregistré.", "Document saved."),
                                               MessageBar::Kind::Success,
                                               selon("Ouvrir le dossier", "Open folder"),
                                               [this, c = *chemin] { m_actions.ouvrirDossier(c); });
                }
            } catch (const std::exception&) {
                // echec() already ends the action, hence the return that skips the
                // terminerAction() below.
                echec(ActionDocumentVente::enregistrer);
                return;
            }
        }
        terminerAction();
    });
}

// Prints without asking for a mode. If no thermal printer is found, it shows an error and stops,
// with no offer of the PDF or of the printer settings, unlike imprimerPdfOuThermique().
void DocumentVenteActionsSheet::imprimerThermiqueDirecte() {
    BackgroundTask::lancer<std::optional<ImprimanteConfiguree>>(
        this,
        [&actions = m_actions, reimpression = m_reimpression] {
            return actions.recupererImprimanteThermiqueParDefaut(reimpression);
        },
        [this](const std::optional<ImprimanteConfiguree>& imprimante) {
            if (!imprimante) {
                message(selon("Aucune imprimante thermique configurée", "No thermal printer configured"),
                        true);
                terminerAction();
                return;
            }
            imprimerSur(*imprimante, true);
        },
        [this](std::exception_ptr) { echec(ActionDocumentVente::imprimerThermique); });
}

// Sends the sale to one thermal printer and shows the message that comes back, for success and
// failure alike. `proposerReprise` bounds the questions: the first attempt passes true and may
// lead to gererEchecThermique(), whose retry passes false, so a failing printer cannot keep
// asking.
void DocumentVenteActionsSheet::imprimerSur(const ImprimanteConfiguree& imprimante, bool proposerReprise) {
    // Read now, while the action is surely still the current one, and captured for the error
    // callback. It is the ordinary print or the direct thermal one, depending on how the user came
    // here.
    const ActionDocumentVente action = m_actionEnCours.value_or(ActionDocumentVente::imprimerThermique);
    m_actions.imprimerThermique(
        this, m_details, imprimante, m_reimpression, m_vente,
        [this, imprimante, proposerReprise](const ResultatImpression& resultat) {
            message(resultat.message, !resultat.reussi());
            // A failed result is not an exception: it has its own message and may offer a retry.
            // An exception goes to the last callback, which reports the failure and ends the
            // action with no such offer.
            if (!resultat.reussi() && proposerReprise) {
                gererEchecThermique(imprimante);
                return;
            }
            terminerAction();
        },
        [this, action](std::exception_ptr) { echec(action); });
}

// Asks what to do after a failed thermal print; the sheet stays busy until the answer. Retrying
// prints again on the same printer, cancelling also withdraws the waiting print, and the remaining
// answers only end the action.
void DocumentVenteActionsSheet::gererEchecThermique(const ImprimanteConfiguree& imprimante) {
    auto* q = new ChoiceDialog(selon("Impression non terminée", "Printing not completed"),
                               selon("Vente enregistrée. Réessayez l’impression plus tard.",
                                     "The sale is saved. Try printing again later."),
                               this);
    q->setObjectName(QStringLiteral("document-vente-echec-thermique"));
    q->ajouterChoix(QStringLiteral("document-vente-annuler-impression"),
                    selon("Annuler l’impression", "Cancel printing"), ZelvanButton::Genre::Texte,
                    std::nullopt, choixAnnulerImpression);
    q->ajouterChoix(QStringLiteral("document-vente-reessayer-plus-tard"),
                    selon("Réessayer plus tard", "Retry later"), ZelvanButton::Genre::Contour, std::nullopt,
                    choixPlusTard);
    auto* maintenant = q->ajouterChoix(QStringLiteral("document-vente-reessayer-maintenant"),
                                       selon("Réessayer maintenant", "Retry now"), ZelvanButton::Genre::Plein,
                                       Glyphes::Glyphe::Actualiser, choixMaintenant);
    // Enter in this question retries at once.
    maintenant->setDefault(true);
    m_question = q;
    q->ouvrir([this, imprimante](std::optional<int> choix) {
        if (choix == choixMaintenant) {
            // A second failure shows its message only.
            imprimerSur(imprimante, false);
            return;
        }
        // The withdrawal runs as a task and the action ends in its callback, so no new print can
        // be started from this sheet in the meantime.
        if (choix == choixAnnulerImpression) {
            BackgroundTask::lancer(
                this,
                [&actions = m_actions, imprimante, vente = m_vente] {
                    actions.annulerImpressionEnAttente(imprimante, vente);
                },
                [this] { terminerAction(); },
                [this](std::exception_ptr) { echec(ActionDocumentVente::imprimerThermique); });
            return;
        }
        // "Retry later" and closing without an answer both come here. The service is not called,
        // so nothing is withdrawn.
        terminerAction();
    });
}

} // namespace zelvan
