#pragma once

#include "customers/document_client.h"
#include "customers/document_client_actions_service.h"
#include "customers/ui/dialogues_documents_clients.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/page.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class ActionMenuButton;
class CircularProgress;
class DocumentClientActionsService;
class DocumentClientService;
class PermissionAuthorizer;
class StyledLabel;
class ZelvanModuleScaffold;

// One customer document with its lines and payments, and the actions the user's rights
// and its status allow: its A4 PDF previewed, shared or saved, its ticket sent to the
// default thermal printer, a deposit, a duplicate (the page then gives way to the new draft)
// and, for a draft, its deletion after a confirmation. One action runs at a time: the
// preview button and the menu stay disabled while one runs, and while the preview is open.
class DetailDocumentClientPage : public Page {
    Q_OBJECT
public:
    DetailDocumentClientPage(DocumentClientService& documents, DocumentClientActionsService& actions,
                             PermissionAuthorizer& autorisations, qint64 id, QWidget* parent = nullptr);

    void charger();
    // The menu's entries now (text, value) and their action; an entry runs only while the
    // menu would offer it.
    QList<QPair<QString, QString>> entreesMenu() const;
    void executerEntree(const QString& valeur);
    // The prepared PDF in the preview page, which keeps the page busy until it closes.
    void apercu();
    // The prepared PDF handed to the save dialog (the desktop's share), then the folder offered.
    void partager();
    void enregistrerPdf();
    // The ticket sent to the default thermal printer; a success shows no message.
    void imprimerThermique();
    // Opens the deposit dialog; a saved entry is recorded, then the page reloads.
    void acompte();
    void dupliquer();
    // Asks first: a misclick must not lose a draft.
    void supprimerBrouillon();

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    const std::optional<DocumentClientComplet>& document() const { return m_document; }
    // The value beside an information line's French label; empty when not shown.
    QString valeur(const QString& libelleFrancais) const;
    ActionMenuButton* menu() const { return m_menu; }
    QToolButton* boutonApercu() const { return m_apercu; }
    DialogueAcompte* dialogueAcompte() const { return m_dialogueAcompte; }
    ConfirmationDialog* confirmation() const { return m_confirmation; }
    StyledLabel* texteErreur() const { return m_texteErreur; }
    QWidget* contenu() const { return m_contenu; }

protected:
    void retranslate() override;

private:
    // One action at a time: the menu is disabled while `travail` runs on the worker; a
    // failure shows its message alone.
    // With `libererApres` false the success handler keeps the page busy and calls `liberer`
    // when its own part ends (the preview closed, the print engine answered).
    template <typename T>
    void executer(std::function<T()> travail, std::function<void(const T&)> succes, bool libererApres = true);
    void liberer();
    void montrerEchec(std::exception_ptr erreur);
    void partagerPrepare(const DocumentClientPrepare& prepare, bool enregistrer);
    void afficher();
    void remplir();
    void viderLayout(QVBoxLayout* layout);

    DocumentClientService& m_documents;
    DocumentClientActionsService& m_actions;
    PermissionAuthorizer& m_autorisations;
    qint64 m_id;
    std::optional<DocumentClientComplet> m_document;
    bool m_chargement = true;
    bool m_occupe = false;
    std::optional<QString> m_erreur;
    QList<QPair<QString, QString>> m_infos;
    QPointer<DialogueAcompte> m_dialogueAcompte;
    // The deposit last tried and its reference, fixed on the worker before its first attempt:
    // the same entry tried again keeps it, so that an attempt whose outcome the page could
    // not learn is never recorded twice.
    struct TentativeAcompte {
        double montant = 0.0;
        QString mode;
        QString note;
        std::shared_ptr<QString> reference;
    };
    std::optional<TentativeAcompte> m_tentativeAcompte;
    QPointer<ConfirmationDialog> m_confirmation;

    ZelvanModuleScaffold* m_cadre;
    ActionMenuButton* m_menu;
    QToolButton* m_apercu;
    CircularProgress* m_progression;
    StyledLabel* m_texteErreur;
    QWidget* m_contenu;
    StyledLabel* m_titreType;
    QGridLayout* m_grille;
    StyledLabel* m_titreArticles;
    QVBoxLayout* m_lignes;
    StyledLabel* m_titrePaiements;
    QVBoxLayout* m_paiements;
};

} // namespace zelvan
