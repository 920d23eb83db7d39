#pragma once

#include "purchase_documents/ui/affichage_documents_achat.h"
#include "ui/dernier_gagnant.h"
#include "ui/navigator.h"
#include "ui/page.h"

#include <functional>
#include <optional>

namespace zelvan {

class CardListModel;
class ModelCardListView;
class SearchField;
class ZelvanButton;
class ZelvanModuleScaffold;

// What the lists of supplier documents (orders, goods receipts, bills) are made of: the
// module frame, the card list with its search field in the header, the floating "Nouveau"
// button, and the reads of which only the newest answer is shown. Each list adds its own
// actions and filters between those pieces, so that the pieces keep their order on screen.
class ListeDocumentsAchatPage : public Page {
    Q_OBJECT
public:
    virtual void charger() = 0;
    virtual void ouvrirNouveau() = 0;
    virtual void ouvrirDetail(int ligne) = 0;

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    // Null on a list whose user may not create.
    ZelvanButton* boutonNouveau() const { return m_nouveau; }

protected:
    // `prefixe` names the pieces: "<prefixe>-list", "<prefixe>-search", "<prefixe>-new".
    ListeDocumentsAchatPage(ServicesPagesDocumentsAchat services, const QString& nomPage, QString prefixe,
                            QWidget* parent);

    // The card list over `modele`, a card's activation opening its detail and the retry and
    // every keystroke of the search reading again.
    void installerListe(CardListModel* modele);
    void installerBoutonNouveau();
    // Puts the list in the frame and starts the first read: the last step of a list's constructor.
    void terminerConstruction();
    // The title, the search field's hint and the new button's text, in the active language.
    void retraduireCadre(const QString& titre);
    // The list's state after a read: its failure, else its spinner or its empty text.
    void suivreListe(bool chargementVisible, const QString& texteVide);

    template <typename T>
    void lancerChargement(std::function<T()> travail, std::function<void(const T&)> appliquer) {
        m_chargements.lancer<T>(
            this, std::move(travail),
            [this, appliquer = std::move(appliquer)](const T& resultat) {
                appliquer(resultat);
                m_chargement = false;
                m_erreur.reset();
                afficher();
            },
            [this](std::exception_ptr erreur) {
                m_chargement = false;
                m_erreur = BackgroundTask::message(erreur);
                afficher();
            });
        afficher();
    }

    // Opens a form or a detail over the list and reads the list again when it closes; with
    // `seulementSiEnregistre`, only when the page closed on a true result (something saved).
    template <typename Fabrique>
    void ouvrirPuisRecharger(Fabrique&& fabrique, bool seulementSiEnregistre = false) {
        Navigator::ouvrirDepuis(this, std::forward<Fabrique>(fabrique),
                                [this, seulementSiEnregistre](const QVariant& resultat) {
                                    if (!seulementSiEnregistre || resultat.toBool())
                                        charger();
                                });
    }

    virtual void afficher() = 0;

    ServicesPagesDocumentsAchat m_services;
    bool m_chargement = true;
    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste = nullptr;
    SearchField* m_recherche = nullptr;
    ZelvanButton* m_nouveau = nullptr;

private:
    QString m_prefixe;
    std::optional<QString> m_erreur;
    DernierGagnant m_chargements;
};

} // namespace zelvan
