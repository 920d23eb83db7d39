#pragma once

#include "core/app_settings.h"
#include "payments/ui/compte_bancaire_dialog.h"
#include "ui/dernier_gagnant.h"
#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace zelvan {

class AppSettingsService;
class Card;
class Horloge;
class SelecteurImage;
class SwitchRow;
class TextField;
class ZelvanButton;

// Where the shop configures its MTN MoMo and Orange Money merchant accounts, their official
// QR images and its bank accounts. Every change stays on the page until "Enregistrer les
// paramètres", which stays disabled until the settings were read, so that a failed read can
// never write empty values over the stored ones.
class PaiementsElectroniquesSettingsPage : public Page {
    Q_OBJECT
public:
    // One operator block: its switch, its three fields and its QR image.
    struct BlocOperateur {
        QString mot;
        SwitchRow* interrupteur = nullptr;
        QWidget* champs = nullptr;
        TextField* nom = nullptr;
        TextField* numero = nullptr;
        TextField* code = nullptr;
        QLabel* apercu = nullptr;
        ZelvanButton* importer = nullptr;
        ZelvanButton* retirer = nullptr;
        QString chemin;
        // The path whose picture the preview shows or is reading, and that read on the
        // worker; a newer path overtakes it.
        QString cheminLu;
        DernierGagnant lectureQr;
    };

    PaiementsElectroniquesSettingsPage(AppSettingsService& reglages,
                                       std::shared_ptr<SelecteurImage> selecteur, Horloge& horloge,
                                       QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    bool enregistrement() const { return m_enregistrement; }
    bool charge() const { return m_charge; }
    const QList<CompteBancaire>& comptes() const { return m_comptes; }
    const std::optional<QString>& listeIllisible() const { return m_illisible; }
    const BlocOperateur& mtn() const { return m_mtn; }
    const BlocOperateur& orange() const { return m_orange; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    ZelvanButton* boutonAjouterCompte() const { return m_ajouterCompte; }
    ZelvanButton* boutonRepartir() const { return m_repartir; }
    CompteBancaireDialog* dialogueCompte() const { return m_dialogue; }
    // The line "Historique des paiements", shown once an opener of the history is given.
    ZelvanButton* boutonHistorique() const { return m_historique; }
    void setOuvertureHistorique(std::function<QWidget*()> fabrique);
    void ouvrirHistorique();

    // The operations of the page.
    void choisirQr(bool mtn);
    void retirerQr(bool mtn);
    void ajouterOuModifierCompte(const std::optional<CompteBancaire>& compte);
    void basculerCompte(const QString& id, bool actif);
    void definirParDefaut(const QString& id);
    void supprimerCompte(const QString& id);
    void enregistrer();
    void repartirDeListeVide();

protected:
    void retranslate() override;

private:
    void construire();
    void construireOperateur(BlocOperateur& bloc, Card* carte);
    void charger();
    void majOperateur(BlocOperateur& bloc);
    void lireQr(BlocOperateur& bloc);
    void majComptes();
    void majEtat();
    bool validerOperateur(BlocOperateur& bloc);
    void retraduireOperateur(BlocOperateur& bloc);
    PaiementsElectroniquesSettings formulaire() const;

    AppSettingsService& m_reglages;
    std::shared_ptr<SelecteurImage> m_selecteur;
    Horloge& m_horloge;
    bool m_chargement = true;
    bool m_charge = false;
    bool m_enregistrement = false;
    QList<CompteBancaire> m_comptes;
    std::optional<QString> m_illisible;

    ModuleFormSkeleton m_squelette;
    BlocOperateur m_mtn;
    BlocOperateur m_orange;
    QLabel* m_titreBanque = nullptr;
    QLabel* m_sousTitreBanque = nullptr;
    QLabel* m_avertissement = nullptr;
    ZelvanButton* m_repartir = nullptr;
    QVBoxLayout* m_lignesComptes = nullptr;
    ZelvanButton* m_ajouterCompte = nullptr;
    ZelvanButton* m_enregistrer = nullptr;
    ZelvanButton* m_historique = nullptr;
    std::function<QWidget*()> m_fabriqueHistorique;
    QPointer<CompteBancaireDialog> m_dialogue;
};

} // namespace zelvan
