#pragma once

#include "maintenance/sauvegarde_service.h"
#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

#include <QList>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace zelvan {

class ActionMenuButton;
class AppSettingsService;
class FilePicker;
class LinearProgressBar;
class ListTileCard;
class OutlinedButton;
class PrimaryButton;
class SelectField;
class SwitchRow;
class ZelvanButton;

// "Sauvegarde & Restauration": the state of the newest backup, the two actions (create,
// restore from a picked file), the automatic backup's settings and one card per local
// backup with its menu (restore, share, delete). Opening it makes the day's automatic copy.
// Every service call runs on the database worker; one operation of the page at a time.
class SauvegardePage : public Page {
    Q_OBJECT
public:
    SauvegardePage(SauvegardeService& sauvegardes, AppSettingsService& reglages, FilePicker& selecteur,
                   QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    const QList<BackupInfo>& sauvegardes() const { return m_liste; }
    QString texteErreur() const { return m_erreur; }

    // What the buttons and menus do; the tests call them too.
    void creer();
    void restaurerDepuisFichier();
    void confirmerEtRestaurer(const QString& fichier);
    void confirmerSuppression(const QString& fichier);
    void partager(const QString& fichier);
    void changerReglages(bool automatique, int nombre);
    void charger();

protected:
    void retranslate() override;

private:
    // The column is built in parts, one a turn of the event loop, behind the spinner; the
    // last part sets the texts.
    static constexpr int kParties = 5;
    bool etapeConstruction();
    void construirePartie(int partie);
    // Builds what is left at once, for an action that needs the widgets.
    void construireTout();
    void montrer();
    void apresChargement();
    void recharger();
    void afficher();
    void setOccupe(bool occupe);
    // Runs `travail` on the worker as the page's one operation; `succes` on the UI thread.
    void garde(std::function<void()> travail, std::function<void()> succes);
    void echec(std::exception_ptr erreur);
    void restaurer(const QString& fichier);
    ListTileCard* carteSauvegarde(const BackupInfo& info);

    SauvegardeService& m_service;
    AppSettingsService& m_reglages;
    FilePicker& m_selecteur;
    QList<BackupInfo> m_liste;
    bool m_chargement = true;
    bool m_occupe = false;
    bool m_automatique = true;
    int m_nombre = 7;
    QString m_erreur;
    int m_parties = 0;
    bool m_montre = false;

    ModuleFormSkeleton m_squelette;
    LinearProgressBar* m_barre = nullptr;
    ListTileCard* m_carteErreur = nullptr;
    ZelvanButton* m_reessayer = nullptr;
    ListTileCard* m_carteEtat = nullptr;
    PrimaryButton* m_creer = nullptr;
    OutlinedButton* m_restaurer = nullptr;
    QLabel* m_titreActions = nullptr;
    SwitchRow* m_interrupteur = nullptr;
    SelectField* m_conservation = nullptr;
    QLabel* m_historique = nullptr;
    ListTileCard* m_carteVide = nullptr;
    QVBoxLayout* m_cartes = nullptr;
    QList<ActionMenuButton*> m_menus;
};

} // namespace zelvan
