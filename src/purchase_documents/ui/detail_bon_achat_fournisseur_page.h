#pragma once

#include "purchase_documents/bon_achat_fournisseur.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchase_documents/ui/cadre_detail_document_achat.h"
#include "ui/forms/form_dialog.h"
#include "ui/page.h"

#include <QPointer>
#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace zelvan {

class ActionMenuButton;
class SelectField;
class SqueletteDetail;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;
struct DetteFournisseur;

// The initial payment of a bill's validation: the amount (a number of at least 0, "," read
// as ".") and the mode among the payment modes but credit and mixed. Anything else keeps
// the dialog open.
class ValidationBonAchatDialog : public FormDialog {
    Q_OBJECT
public:
    ValidationBonAchatDialog(double total, QWidget* parent = nullptr);

    void valider() override;
    double montant() const { return m_montant; }
    QString mode() const;
    TextField* champMontant() const { return m_champMontant; }
    SelectField* choixMode() const { return m_mode; }
    // The amount field read as the dialog reads it: -1 for what is no number.
    static double lireMontant(const QString& texte);

private:
    TextField* m_champMontant;
    SelectField* m_mode;
    double m_montant = 0;
};

// One purchase bill with its lines and totals, and what its status allows: validation with
// the initial payment, the settlement of the rest, the draft's edit and deletion, the PDF.
class DetailBonAchatFournisseurPage : public Page {
    Q_OBJECT
public:
    using OuvertureReglement = std::function<void(QWidget* page, const DetteFournisseur& dette)>;

    DetailBonAchatFournisseurPage(ServicesPagesDocumentsAchat services, qint64 bonId,
                                  QWidget* parent = nullptr);

    // Where "Régler" leads once the debt is found (the debt payment page).
    void setOuvertureReglement(OuvertureReglement ouverture) { m_ouvertureReglement = std::move(ouverture); }
    void charger();
    void ouvrirValidation();
    void valider(const QString& mode, double montant);
    void regler();
    void supprimer();
    void ouvrirModification();
    void ouvrirPdf();
    QList<QPair<QString, QString>> entreesMenu() const;
    void executerEntree(const QString& valeur);

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    const std::optional<BonAchatFournisseurComplet>& bon() const { return m_bon; }
    ValidationBonAchatDialog* dialogue() const { return m_dialogue; }
    QToolButton* boutonPdf() const { return m_detail.pdf; }
    ActionMenuButton* menu() const { return m_detail.menu; }
    ZelvanButton* boutonValider() const { return m_valider; }
    ZelvanButton* boutonRegler() const { return m_regler; }
    SqueletteDetail* squelette() const { return m_detail.squelette; }
    QWidget* contenu() const { return m_detail.contenuWidget; }
    // The texts of the body, in order.
    QStringList textes() const;

protected:
    void retranslate() override;

private:
    void afficher();

    ServicesPagesDocumentsAchat m_services;
    qint64 m_id;
    std::optional<BonAchatFournisseurComplet> m_bon;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    bool m_occupe = false;
    bool m_prixVisibles = false;
    OuvertureReglement m_ouvertureReglement;
    QPointer<ValidationBonAchatDialog> m_dialogue;

    // The title bar, its PDF action and menu, the column and the document's states.
    CadreDetailDocumentAchat m_detail;
    ZelvanButton* m_valider;
    ZelvanButton* m_regler;
};

} // namespace zelvan
