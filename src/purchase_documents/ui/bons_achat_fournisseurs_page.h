#pragma once

#include "purchase_documents/bon_achat_fournisseur.h"
#include "purchase_documents/ui/liste_documents_achat_page.h"
#include "ui/forms/form_dialog.h"

#include <QList>
#include <QPointer>
#include <QToolButton>
#include <optional>

namespace zelvan {

class BonsAchatModele;
class ModelCardListView;
class SearchField;
class SelectField;
class SwitchRow;
class ZelvanButton;
class ZelvanModuleScaffold;

// The receipts a new bill can be made from, one switch each: once one is chosen, only the
// receipts of its supplier can be, so a bill never mixes suppliers. Closes with the chosen
// ids in the order they were chosen.
class SelectionReceptionsDialog : public FormDialog {
    Q_OBJECT
public:
    // One entry per receipt: the first billable line met for it.
    SelectionReceptionsDialog(const QList<LigneReceptionFacturable>& receptions, QWidget* parent = nullptr);

    void valider() override;
    const QList<qint64>& selection() const { return m_selection; }
    const QList<SwitchRow*>& interrupteurs() const { return m_interrupteurs; }
    void basculer(int index, bool choisi);

private:
    void majEtat();

    QList<LigneReceptionFacturable> m_receptions;
    QList<SwitchRow*> m_interrupteurs;
    QList<qint64> m_selection;
};

// The purchase bills of the active establishment, newest first, searched by reference,
// supplier or order and filtered by status and by payment state. Only the newest load's
// answer is shown.
class BonsAchatFournisseursPage : public ListeDocumentsAchatPage {
    Q_OBJECT
public:
    explicit BonsAchatFournisseursPage(ServicesPagesDocumentsAchat services, QWidget* parent = nullptr);

    void charger() override;
    void ouvrirNouveau() override;
    void ouvrirDetail(int ligne) override;
    // Lists the billable receipts, asks which to bill, opens the form with them.
    void creerDepuisReceptions();
    // The receipt choice while it is open.
    SelectionReceptionsDialog* dialogue() const { return m_dialogue; }

    BonsAchatModele* modele() const { return m_modele; }
    SelectField* statuts() const { return m_statuts; }
    SelectField* reglements() const { return m_reglements; }
    QToolButton* boutonReceptions() const { return m_depuisReceptions; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void afficher() override;
    void ouvrirFormulaire(QList<qint64> receptionIds);

    QString m_statut;
    QString m_reglement;
    QPointer<SelectionReceptionsDialog> m_dialogue;

    BonsAchatModele* m_modele;
    SelectField* m_statuts;
    SelectField* m_reglements;
    QToolButton* m_depuisReceptions;
};

} // namespace zelvan
