/*
 * Finds products by scanned code and changes the codes attached to them, within the active
 * enterprise and establishment. Lookup, duplicate check and association all compare the type-less
 * key made by normaliserCode, never the text as entered. associerCodeProduit and
 * definirCodePrincipal both end in associerCodeProduitDansTransaction, which validates the code,
 * checks who holds it, demotes the old primary code, writes the row and then queues the outbox
 * event. The static rules at the end touch no database, so other code can apply them before any
 * transaction exists.
 */
#include "catalogue/code_produit_service.h"

#include "catalogue/code_produit_exception.h"
#include "catalogue/parametres_scanner_service.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/utilisateur_connecte.h"

namespace zelvan {

namespace {

// QChar::isDigit would also accept the digits of other scripts, while cleGs1 subtracts '0' from
// each character, so only U+0030 to U+0039 may pass. Empty text is refused explicitly, since the
// loop alone would accept it.
bool chiffresAscii(const QString& texte) {
    if (texte.isEmpty()) {
        return false;
    }
    for (const QChar c : texte) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// The 43 data characters of Code 39: 10 digits, 26 capitals and 7 others. The asterisk is left out
// because the symbology keeps it as its start and stop mark. Lower case fails too, so callers pass
// the upper-cased form.
bool caractereCode39(QChar c) {
    static const QString autorises = QStringLiteral(" .-/$+%");
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || autorises.contains(c);
}

// Takes 1 to 43 characters; with 44, detecterTypeCode moves on to CODE128.
bool code39(const QString& texte) {
    if (texte.isEmpty() || texte.size() > 43) {
        return false;
    }
    for (const QChar c : texte) {
        if (!caractereCode39(c)) {
            return false;
        }
    }
    return true;
}

// Space (0x20) and tilde (0x7E) are both accepted. Counting UTF-16 units is exact here, because a
// character that needs two of them fails the range test anyway.
bool asciiImprimable(const QString& texte, int longueurMax) {
    if (texte.isEmpty() || texte.size() > longueurMax) {
        return false;
    }
    for (const QChar c : texte) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            return false;
        }
    }
    return true;
}

// Characters as a reader counts them: a letter outside the basic plane is one, not two.
qsizetype nombreCaracteres(const QString& texte) {
    return texte.toUcs4().size();
}

// GS1 modulo 10 over the digits before the check digit: from the rightmost, weights 3, 1, 3...
int cleGs1(QStringView chiffres) {
    // For 123456789012 the weighted sum from the right is 6+1+0+9+24+7+18+5+12+3+6+1 = 92, so the
    // check digit is 10 - 2 = 8.
    int somme = 0;
    bool poidsTrois = true;
    // Walking from the right lets one loop serve 7, 11 and 12 digits: the digit beside the check
    // digit weighs 3 at each length, whereas the weight of the leftmost one varies.
    for (qsizetype i = chiffres.size() - 1; i >= 0; --i) {
        const int valeur = chiffres.at(i).unicode() - '0';
        somme += poidsTrois ? 3 * valeur : valeur;
        poidsTrois = !poidsTrois;
    }
    // The outer modulo turns 10 into 0: 1234567 sums to 60, and its check digit is 0.
    return (10 - somme % 10) % 10;
}

const QString& kVoir = PermissionsApplication::codesProduitsVoir;
const QString& kVoirHistorique = PermissionsApplication::codesProduitsVoirHistorique;
const QString& kCreer = PermissionsApplication::codesProduitsCreer;
const QString& kGenerer = PermissionsApplication::codesProduitsGenerer;
const QString& kDesactiver = PermissionsApplication::codesProduitsDesactiver;
const QString& kModifier = PermissionsApplication::codesProduitsModifier;

// `codeProduitId` needs its alias because p.* already brings an `id` column, and rows are read by
// column name. The context is tested on both tables, so a code row that points to a product of
// another establishment finds nothing. When several active rows share the key, the primary one
// wins, then the lowest id.
const QString kRecherche = QStringLiteral(
    "SELECT p.*, c.id AS codeProduitId FROM codes_produits c JOIN produits p ON p.id = c.produitId "
    "WHERE c.entrepriseId = ? AND c.etablissementId = ? AND c.codeNormalise = ? AND c.actif = 1 "
    "AND p.entrepriseId = ? AND p.etablissementId = ? ORDER BY c.estPrincipal DESC, c.id ASC LIMIT 1");

} // namespace

// The collaborators are kept as references, so they must outlive the service.
CodeProduitService::CodeProduitService(DatabaseHelper& databaseHelper,
                                       PermissionAuthorizer& permissionAuthorizer, OutboxWriter& outbox,
                                       ParametresScannerService& parametresScanner,
                                       EnterpriseContextService& contexte,
                                       const UtilisateurConnecte& utilisateur, Horloge& horloge)
    : m_db(databaseHelper), m_authorizer(permissionAuthorizer), m_outbox(outbox),
      m_parametres(parametresScanner), m_contexte(contexte), m_utilisateur(utilisateur), m_horloge(horloge),
      m_utilisations(databaseHelper) {}

CodeProduitService::~CodeProduitService() = default;

// The type of a scanned code is unknown, so the text is reduced to the same key that association
// stores: "]C1abc 12" is looked up as "ABC12".
std::optional<Produit> CodeProduitService::rechercherProduitParCode(const QString& code) {
    m_authorizer.exiger(kVoir);
    const QString normalise = normaliserCode(code);
    // Blank text or control characters alone leave no key; the search ends without a query and no
    // use is counted.
    if (normalise.isEmpty()) {
        return std::nullopt;
    }
    const auto connexion = m_db.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*connexion);
    const auto ligne = connexion->firstRow(
        kRecherche, {entrepriseId, etablissementId, normalise, entrepriseId, etablissementId});
    if (!ligne) {
        return std::nullopt;
    }
    // Counts the use on the code row, not on the product, and only after a match.
    m_utilisations.noter(ligne->value(QStringLiteral("codeProduitId")).toLongLong(),
                         m_horloge.maintenant().toMSecsSinceEpoch());
    return Produit::fromMap(*ligne);
}

// Inactive codes are included by default and need the second permission, so a caller holding only
// the first must pass false.
QList<CodeProduit> CodeProduitService::recupererCodesProduit(qint64 produitId, bool inclureInactifs) {
    m_authorizer.exiger(kVoir);
    if (inclureInactifs) {
        m_authorizer.exiger(kVoirHistorique);
    }
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*connexion);
    // Only a constant fragment is added to the text; the three bound values stay the same either
    // way.
    const QString sql =
        QStringLiteral(
            "SELECT * FROM codes_produits WHERE produitId = ? AND entrepriseId = ? AND etablissementId = ?") +
        (inclureInactifs ? QString() : QStringLiteral(" AND actif = 1")) +
        QStringLiteral(" ORDER BY estPrincipal DESC, actif DESC, dateCreation DESC, id DESC");
    QList<CodeProduit> codes;
    for (const auto& ligne :
         connexion->rawQuery(sql, {produitId, contexte.entrepriseId(), contexte.etablissementId()})) {
        codes << CodeProduit::fromMap(ligne);
    }
    return codes;
}

// The last two parameters are swapped compared with the inner method: `estPrincipal` comes before
// `source` here and after it there.
CodeProduit CodeProduitService::associerCodeProduit(const QString& code, qint64 produitId,
                                                    const QString& typeCode, bool estPrincipal,
                                                    const QString& source) {
    m_authorizer.exiger(kCreer);
    return m_db.database()->transaction([&](DatabaseExecutor& txn) {
        return associerCodeProduitDansTransaction(txn, code, produitId, typeCode, source, estPrincipal);
    });
}

// The order of the steps matters: ownership is checked before any code row is written, the current
// primary state is read before the demotion clears it, and the event is queued last. Refusals are
// thrown, so a caller should let them leave its transaction instead of carrying on.
CodeProduit CodeProduitService::associerCodeProduitDansTransaction(DatabaseExecutor& txn, const QString& code,
                                                                   qint64 produitId, const QString& typeCode,
                                                                   const QString& source, bool estPrincipal) {
    // The source is stored as given, so it must be one of the fixed list; validerCode makes the
    // same test for the type.
    if (!sources().contains(source)) {
        throw CodeProduitException(QStringLiteral("Source du code non reconnue."));
    }
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(txn);
    const qint64 entrepriseId = contexte.entrepriseId();
    const qint64 etablissementId = contexte.etablissementId();
    // With the context in the WHERE clause, a product of another establishment is refused exactly
    // like one that does not exist.
    const auto produit = txn.firstRow(
        QStringLiteral(
            "SELECT id, syncId FROM produits WHERE id = ? AND entrepriseId = ? AND etablissementId = ?"),
        {produitId, entrepriseId, etablissementId});
    if (!produit) {
        throw CodeProduitException(QStringLiteral("Produit introuvable."));
    }
    // The event built by enqueue reads the product's `syncId` through a join, so this step on that
    // column has to come before it.
    m_outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, produitId,
                                  produit->value(QStringLiteral("syncId")), entrepriseId, etablissementId);

    // Validation uses the form for the given type, while the key below ignores the type: the QR
    // text "Lot a" is validated as "Lot a" but stored under "LOTA", so both spellings count as one
    // code.
    validerCode(code, typeCode);
    const QString texte = code.trimmed();
    // One comparison key whatever the type, QR included, so that the lookup and the
    // duplicate check find every stored code; `code` keeps the text as entered.
    const QString normalise = normaliserCode(code);

    // Inactive rows are included, so a retired code still belongs to its product. verifierDoublon
    // reads active rows only; its false does not promise that this check will pass.
    const SqlRows existantes = txn.rawQuery(
        QStringLiteral(
            "SELECT id, produitId, actif, estPrincipal FROM codes_produits "
            "WHERE entrepriseId = ? AND etablissementId = ? AND codeNormalise = ? ORDER BY id ASC"),
        {entrepriseId, etablissementId, normalise});
    // Once this loop ends, all the rows found belong to this product, which lets the code below
    // take the first, with the lowest id, as the one to update.
    for (const auto& ligne : existantes) {
        if (ligne.value(QStringLiteral("produitId")).toLongLong() != produitId) {
            throw CodeProduitException(QStringLiteral("Ce code est déjà associé à un autre produit."));
        }
    }

    // Taken once, so the demoted row and the written row carry the same change date.
    const QString maintenant = DateIso::local(m_horloge.maintenant());
    // `estPrincipal` is what the caller asked for, `principal` what the row will hold. They differ
    // when an active primary code is associated again with false: `principal` becomes true.
    bool principal = estPrincipal;
    if (!existantes.isEmpty()) {
        // Associating the primary code again keeps it primary: the product is never left
        // without a primary code by a plain re-association.
        const SqlRow& premiere = existantes.first();
        principal = principal || (premiere.value(QStringLiteral("actif")).toLongLong() == 1 &&
                                  premiere.value(QStringLiteral("estPrincipal")).toLongLong() == 1);
    }
    // Tests the request, not `principal`: a code that merely stays primary has no other to demote.
    // The demotion may also clear the row being associated, so it must run before the write below,
    // which sets that row's flag again.
    if (estPrincipal) {
        txn.rawUpdate(QStringLiteral("UPDATE codes_produits SET estPrincipal = 0, dateModification = ? "
                                     "WHERE produitId = ? AND entrepriseId = ? AND etablissementId = ? "
                                     "AND actif = 1 AND estPrincipal = 1"),
                      {maintenant, produitId, entrepriseId, etablissementId});
    }

    qint64 codeId = 0;
    if (!existantes.isEmpty()) {
        codeId = existantes.first().value(QStringLiteral("id")).toLongLong();
        // `codeNormalise` is not set because the row was found by that very value. The creation
        // date, the creator and the use count also stay as they were, so a reactivated code keeps
        // its history.
        txn.rawUpdate(
            QStringLiteral("UPDATE codes_produits SET code = ?, typeCode = ?, source = ?, actif = 1, "
                           "estPrincipal = ?, dateModification = ? WHERE id = ?"),
            {texte, typeCode, source, principal ? 1 : 0, maintenant, codeId});
    } else {
        // Stays a null value, and so a null creator, when nobody is signed in or the user has no
        // id of 1 or more.
        QVariant utilisateur;
        if (const auto connecte = m_utilisateur.utilisateurConnecte();
            connecte && connecte->id.value_or(0) >= 1) {
            utilisateur = *connecte->id;
        }
        codeId = txn.rawInsert(
            QStringLiteral(
                "INSERT INTO codes_produits (syncId, entrepriseId, etablissementId, produitId, code, "
                "codeNormalise, typeCode, estPrincipal, source, actif, dateCreation, dateModification, "
                "utilisateurCreationId, nombreUtilisations) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, 0)"),
            {m_outbox.nouveauSyncId(QStringLiteral("product-code")), entrepriseId, etablissementId, produitId,
             texte, normalise, typeCode, principal ? 1 : 0, source, maintenant, maintenant, utilisateur});
    }
    // Copies the text as entered, not the key. Since `principal` is tested, associating the
    // primary code again under another spelling, "ABC12" after "abc 12", also refreshes the
    // product.
    if (principal) {
        txn.rawUpdate(QStringLiteral("UPDATE produits SET codeBarres = ? WHERE id = ? AND entrepriseId = ? "
                                     "AND etablissementId = ?"),
                      {texte, produitId, entrepriseId, etablissementId});
    }
    // Queued after the writes because enqueue reads the row back; it is a creation only when no
    // row held the key before.
    enqueue(txn, contexte, codeId, existantes.isEmpty());
    return codeDansContexte(txn, codeId);
}

// Reads the stored row again so that the event carries all its columns as they stand after the
// change, plus the product's `syncId` under its own alias. It must use the transaction that made
// the change, as another connection would not see the uncommitted row.
void CodeProduitService::enqueue(DatabaseExecutor& txn, const EnterpriseContext& contexte, qint64 codeId,
                                 bool creation) {
    const auto ligne =
        txn.firstRow(QStringLiteral("SELECT c.*, p.syncId AS produitSyncId FROM codes_produits c "
                                    "JOIN produits p ON p.id = c.produitId WHERE c.id = ?"),
                     {codeId});
    // The inner join is also empty when the product row is missing; throwing avoids a change that
    // has no event.
    if (!ligne) {
        throw CodeProduitException(QStringLiteral("Code produit introuvable."));
    }
    m_outbox.enqueue(ligne->value(QStringLiteral("syncId")), QStringLiteral("productCode"),
                     contexte.entrepriseId(), contexte.etablissementId(), txn,
                     creation ? SyncOperation::Create : SyncOperation::Update, *ligne);
}

// Normalising comes first, so "zsp" is accepted as "ZSP", and the length is counted afterwards: "a
// b" becomes "AB" and just reaches the minimum of 2.
QString CodeProduitService::prefixeValide(const QString& prefixe) {
    const QString normalise = normaliserCode(prefixe);
    bool valide = normalise.size() >= 2 && normalise.size() <= 12;
    for (const QChar c : normalise) {
        valide = valide && ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
                            c == QLatin1Char('-'));
    }
    if (!valide) {
        throw CodeProduitException(QStringLiteral(
            "Le préfixe interne doit contenir 2 à 12 lettres, chiffres, tirets ou underscores."));
    }
    return normalise;
}

QString CodeProduitService::genererCodeInterne() {
    m_authorizer.exiger(kGenerer);
    QString prefixe = m_parametres.charger().prefixeCodeInterne;
    // The generator adds its own hyphen, so a stored "ZSP-" would otherwise give two in a row.
    // Only one is removed: "AB--" becomes "AB-", which is still a valid prefix.
    if (prefixe.endsWith(QLatin1Char('-'))) {
        prefixe.chop(1);
    }
    // A bad setting fails here, before a transaction is opened. The second check in the inner
    // method leaves an accepted prefix unchanged.
    prefixe = prefixeValide(prefixe);
    return m_db.database()->transaction(
        [&](DatabaseExecutor& txn) { return genererCodeInterneDansTransaction(txn, prefixe); });
}

// Can be called directly inside a wider transaction, so it repeats the permission and prefix
// checks. Nothing is reserved: the code is recorded only once the caller associates it.
QString CodeProduitService::genererCodeInterneDansTransaction(DatabaseExecutor& executor,
                                                              const QString& prefixe) {
    m_authorizer.exiger(kGenerer);
    const QString valide = prefixeValide(prefixe);
    // The returned context is not used; the call is made for its own check.
    m_contexte.exigerAvecExecutor(executor);
    // The random UUID of a new identifier: uniqueness rests on its 122 random bits.
    const QString genre = QStringLiteral("internal-code");
    // Relies on the identifier being the kind, one separator, then the UUID: "internal-code" has
    // 13 characters, so 14 are skipped. Dropping the 4 hyphens of the 36-character UUID leaves 32
    // digits.
    QString uuid = m_outbox.nouveauSyncId(genre).mid(genre.size() + 1);
    uuid.remove(QLatin1Char('-'));
    return valide + QLatin1Char('-') + uuid.toUpper();
}

// The entry check for methods that receive a bare code id: one from another establishment is
// refused as not found. desactiverCode then updates by id alone and depends on this. Inactive
// codes are returned too, so callers test `actif` themselves.
CodeProduit CodeProduitService::codeDansContexte(DatabaseExecutor& txn, qint64 codeId) {
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(txn);
    const auto ligne = txn.firstRow(
        QStringLiteral(
            "SELECT * FROM codes_produits WHERE id = ? AND entrepriseId = ? AND etablissementId = ?"),
        {codeId, contexte.entrepriseId(), contexte.etablissementId()});
    if (!ligne) {
        throw CodeProduitException(QStringLiteral("Code produit introuvable."));
    }
    return CodeProduit::fromMap(*ligne);
}

void CodeProduitService::desactiverCode(qint64 codeId) {
    m_authorizer.exiger(kDesactiver);
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const CodeProduit code = codeDansContexte(txn, codeId);
        // The flag is read inside the transaction that makes the change. Refusing here keeps
        // `produits.codeBarres` from naming a code that has just been retired.
        if (code.estPrincipal) {
            throw CodeProduitException(
                QStringLiteral("Définissez un autre code principal avant de désactiver celui-ci."));
        }
        // The row is kept, so the code remains tied to its product and associating it again
        // reactivates it.
        txn.rawUpdate(
            QStringLiteral("UPDATE codes_produits SET actif = 0, dateModification = ? WHERE id = ?"),
            {DateIso::local(m_horloge.maintenant()), codeId});
        enqueue(txn, m_contexte.exigerAvecExecutor(txn), codeId, false);
    });
}

void CodeProduitService::definirCodePrincipal(qint64 codeId) {
    m_authorizer.exiger(kModifier);
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const CodeProduit code = codeDansContexte(txn, codeId);
        if (!code.actif) {
            throw CodeProduitException(QStringLiteral("Un code inactif ne peut pas devenir principal."));
        }
        // Associates the code with its own product again and asks for primary, so the demotion,
        // the copy into `codeBarres` and the event follow a single path. The stored text is
        // validated again for its type, and a row that fails those rules is refused.
        associerCodeProduitDansTransaction(txn, code.code, code.produitId, code.typeCode, code.source, true);
    });
}

bool CodeProduitService::verifierDoublon(const QString& code, std::optional<qint64> produitId) {
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*connexion);
    const QString normalise = normaliserCode(code);
    // Text with no key cannot collide with anything; refusing it is the task of validerCode.
    if (normalise.isEmpty()) {
        return false;
    }
    // One row is enough, because association keeps all the rows of a key on a single product.
    const auto proprietaire = connexion->scalar(
        QStringLiteral("SELECT produitId FROM codes_produits WHERE entrepriseId = ? AND etablissementId = ? "
                       "AND codeNormalise = ? AND actif = 1 LIMIT 1"),
        {contexte.entrepriseId(), contexte.etablissementId(), normalise});
    if (!proprietaire) {
        return false;
    }
    if (!produitId) {
        return true;
    }
    // A code already held by the given product is no duplicate, so an edit form can check it
    // without being blocked by its own value.
    return proprietaire->toLongLong() != *produitId;
}

// These values are stored and compared exactly, case included: "ean13" is not recognised.
const QStringList& CodeProduitService::typesCode() {
    static const QStringList types{QStringLiteral("EAN13"),   QStringLiteral("EAN8"),
                                   QStringLiteral("UPC_A"),   QStringLiteral("CODE128"),
                                   QStringLiteral("CODE39"),  QStringLiteral("QR"),
                                   QStringLiteral("INTERNE"), QStringLiteral("AUTRE")};
    return types;
}

const QStringList& CodeProduitService::sources() {
    static const QStringList sources{QStringLiteral("FABRICANT"), QStringLiteral("FOURNISSEUR"),
                                     QStringLiteral("INTERNE"), QStringLiteral("IMPORTE"),
                                     QStringLiteral("MANUEL")};
    return sources;
}

QString CodeProduitService::normaliserCode(const QString& code, const std::optional<QString>& typeCode) {
    QString texte = code.trimmed();
    if (texte.size() >= 3) {
        // Only one identifier is removed, only at the start and with this exact case: "]C1]C1AB"
        // becomes "]C1AB". Any other prefix stays part of the key.
        for (const auto& identifiant :
             {QStringLiteral("]d2"), QStringLiteral("]C1"), QStringLiteral("]Q3")}) {
            if (texte.startsWith(identifiant)) {
                texte.remove(0, 3);
                break;
            }
        }
    }
    QString sansControle;
    sansControle.reserve(texte.size());
    for (const QChar c : texte) {
        // Drops 0x00 to 0x1F and 0x7F, which includes the group separator (0x1D) between GS1
        // fields as well as tabs and line breaks inside QR content.
        if (c.unicode() > 0x1F && c.unicode() != 0x7F) {
            sansControle.append(c);
        }
    }
    // The second trim is needed because removing a control character can expose a space: "A "
    // followed by 0x01 passes the first trim unchanged.
    if (typeCode == QStringLiteral("QR")) {
        return sansControle.trimmed();
    }
    QString compact;
    compact.reserve(sansControle.size());
    for (const QChar c : sansControle) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    // Upper-casing can lengthen the text, as "ß" becomes "SS", so lengths are to be measured on
    // this result.
    return compact.toUpper();
}

// The tests run from the narrowest type to the widest, and the first match wins.
QString CodeProduitService::detecterTypeCode(const QString& code) {
    const QString normalise = normaliserCode(code);
    if (normalise.isEmpty()) {
        return QStringLiteral("AUTRE");
    }
    // Only this prefix marks an internal code. One generated with prefix "AB" has 2 + 1 + 32 = 35
    // characters and is detected as CODE39; a 12-character prefix gives 45, too long for Code 39,
    // and CODE128.
    if (normalise.startsWith(QStringLiteral("ZSP-"))) {
        return QStringLiteral("INTERNE");
    }
    if (chiffresAscii(normalise)) {
        // Length alone decides and the check digit is not verified, so 13 digits with a wrong one
        // give EAN13, which validerCode then refuses. Other lengths go on to the next tests: 10
        // digits give CODE39.
        switch (normalise.size()) {
        case 13:
            return QStringLiteral("EAN13");
        case 8:
            return QStringLiteral("EAN8");
        case 12:
            return QStringLiteral("UPC_A");
        default:
            break;
        }
    }
    // Must come before the CODE128 test, which would accept all Code 39 text as well. The
    // normalised form is already upper-case, so "abc-12" ends here.
    if (code39(normalise)) {
        return QStringLiteral("CODE39");
    }
    if (asciiImprimable(normalise, 120)) {
        return QStringLiteral("CODE128");
    }
    // Reached by text with a character outside printable ASCII or with more than 120 characters.
    // No upper limit applies here; validerCode sets the one of 512.
    return QStringLiteral("QR");
}

void CodeProduitService::validerCode(const QString& code, const QString& typeCode) {
    if (!typesCode().contains(typeCode)) {
        throw CodeProduitException(QStringLiteral("Type de code non reconnu."));
    }
    const QString normalise = normaliserCode(code, typeCode);
    // Tested for all types at once, so the QR and AUTRE branches below only need an upper limit.
    if (normalise.isEmpty()) {
        throw CodeProduitException(QStringLiteral("Le code ne peut pas être vide."));
    }
    if (typeCode == QStringLiteral("EAN13")) {
        if (!verifierCleEan13(normalise)) {
            throw CodeProduitException(QStringLiteral("Le code EAN-13 ou sa clé de contrôle est invalide."));
        }
    } else if (typeCode == QStringLiteral("EAN8")) {
        // verifierCleEan accepts any length from 2 up, so the size has to be tested beside it;
        // without that, a valid 12-digit code would pass as EAN8.
        if (normalise.size() != 8 || !verifierCleEan(normalise)) {
            throw CodeProduitException(QStringLiteral("Le code EAN-8 ou sa clé de contrôle est invalide."));
        }
    } else if (typeCode == QStringLiteral("UPC_A")) {
        if (normalise.size() != 12 || !verifierCleEan(normalise)) {
            throw CodeProduitException(QStringLiteral("Le code UPC-A ou sa clé de contrôle est invalide."));
        }
    } else if (typeCode == QStringLiteral("CODE39")) {
        if (!code39(normalise)) {
            throw CodeProduitException(QStringLiteral("Le code Code 39 est invalide."));
        }
    } else if (typeCode == QStringLiteral("CODE128") || typeCode == QStringLiteral("INTERNE")) {
        if (!asciiImprimable(normalise, 120)) {
            throw CodeProduitException(
                QStringLiteral("Le code doit contenir de 1 à 120 caractères imprimables."));
        }
    } else if (typeCode == QStringLiteral("QR")) {
        // Counts whole characters, so an emoji uses one of the 512 and not two.
        if (nombreCaracteres(normalise) > 512) {
            throw CodeProduitException(QStringLiteral("Le contenu QR ne peut pas dépasser 512 caractères."));
        }
    } else if (nombreCaracteres(normalise) > 120) {
        throw CodeProduitException(QStringLiteral("Le code est trop long."));
    }
}

bool CodeProduitService::verifierCleEan13(const QString& code) {
    return code.size() == 13 && verifierCleEan(code);
}

// 123456789012 gives 8, which makes the full code 1234567890128.
int CodeProduitService::calculerCleEan13(const QString& douzeChiffres) {
    if (douzeChiffres.size() != 12 || !chiffresAscii(douzeChiffres)) {
        throw CodeProduitException(
            QStringLiteral("Douze chiffres sont requis pour calculer une clé EAN-13."));
    }
    return cleGs1(douzeChiffres);
}

bool CodeProduitService::verifierCleEan(const QString& code) {
    // At least 2 digits are needed: one for the check digit and one for it to cover.
    if (code.size() < 2 || !chiffresAscii(code)) {
        return false;
    }
    const QStringView vue(code);
    // The view leaves out the last digit without copying the text, and that digit is then compared
    // as a number: 12345670 passes, since 1234567 gives 0.
    return cleGs1(vue.first(code.size() - 1)) == code.back().unicode() - '0';
}

} // namespace zelvan
