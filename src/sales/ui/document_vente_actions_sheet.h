#pragma once

#include "sales/action_document_vente.h"
#include "sales/detail_vente.h"
#include "sales/document_vente_actions_service.h"
#include "sales/document_vente_ticket_data.h"
#include "sales/vente_groupe.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zelvan {

class AppSettingsService;
class ChoiceDialog;
class LinearProgressBar;
class SelectField;
class ZelvanButton;

// The document sheet of one recorded sale: the format for this action and four buttons
// (preview, print, share, save as PDF), and, when its opener asks for it, the direct thermal
// print of the ticket on the default printer, run once after the settings are read. One
// action runs at a time; the sheet never closes itself. Every failure is shown by its fixed
// text; a failed thermal print offers to retry now, later, or to cancel it.
class DocumentVenteActionsSheet : public QDialog {
    Q_OBJECT
public:
    // What the sheet opens over its opener: the preview page of a prepared PDF and the
    // printers page, each answering `fin` once closed. Left empty, nothing is opened and
    // `fin` runs at once.
    struct Ouvertures {
        std::function<void(QWidget* depuis, const DocumentVentePrepare& prepare, std::function<void()> fin)>
            apercu;
        std::function<void(QWidget* depuis, std::function<void()> fin)> imprimantes;
    };

    DocumentVenteActionsSheet(DocumentVenteActionsService& actions, AppSettingsService& reglages,
                              const VenteGroupe& vente, const QList<DetailVente>& details, bool reimpression,
                              std::optional<ActionDocumentVente> actionInitiale, Ouvertures ouvertures = {},
                              QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    FormatPapierImpression format() const { return m_format; }
    bool reimpression() const { return m_reimpression; }
    std::optional<ActionDocumentVente> actionInitiale() const { return m_actionInitiale; }
    SelectField* champFormat() const { return m_champFormat; }
    ZelvanButton* bouton(ActionDocumentVente action) const;
    LinearProgressBar* barre() const { return m_barre; }
    // The question shown now (the printing mode, no printer, or a failed print), if any.
    ChoiceDialog* question() const { return m_question; }

    void executer(ActionDocumentVente action);

    static QString libelleFormat(FormatPapierImpression format);

private:
    void charger();
    void imprimerPdfOuThermique(const DocumentVentePrepare& prepare);
    void proposerEnregistrement(const DocumentVentePrepare& prepare);
    void imprimerThermiqueDirecte();
    void imprimerSur(const ImprimanteConfiguree& imprimante, bool proposerReprise);
    void gererEchecThermique(const ImprimanteConfiguree& imprimante);
    void message(const QString& texte, bool erreur);
    void echec(ActionDocumentVente action);
    void terminerAction();
    void setOccupe(bool occupe);
    void retranslate();
    QString selon(const char* francais, const char* anglais) const;
    // Hidden while a page opened from it is shown, then back.
    void cacherPendant(const std::function<void(std::function<void()>)>& ouvrir,
                       std::function<void()> ensuite);

    DocumentVenteActionsService& m_actions;
    AppSettingsService& m_reglages;
    VenteGroupe m_vente;
    QList<DetailVente> m_details;
    bool m_reimpression;
    std::optional<ActionDocumentVente> m_actionInitiale;
    Ouvertures m_ouvertures;

    FormatPapierImpression m_format = FormatPapierImpression::a4;
    bool m_chargement = true;
    bool m_occupe = false;
    bool m_actionInitialeLancee = false;
    std::optional<ActionDocumentVente> m_actionEnCours;

    QStackedWidget* m_pile;
    QLabel* m_titre;
    SelectField* m_champFormat;
    QList<ZelvanButton*> m_boutons;
    LinearProgressBar* m_barre;
    QPointer<ChoiceDialog> m_question;
};

} // namespace zelvan
