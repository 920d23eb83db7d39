#!/usr/bin/env bash
# The writers check on small trees: each case writes one file holding one statement into a
# fresh src/ and expects the check to refuse it, naming the file, the line and what only
# its owner writes; a tree of allowed writes must pass.
#
#   check_writers_test.sh <path of scripts/check-writers>
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
n=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Writes `text` (printf escapes allowed, so that a statement may span lines) at the end of
# src/`file` under `tree`.
put() {
  local tree="$1" file="$2" text="$3"
  mkdir -p "$tree/src/$(dirname "$file")"
  printf '%b\n' "$text" >>"$tree/src/$file"
}

# file | the statement's code | its line | what the complaint must name
refused='
stock/lot_service.cpp|tx.rawUpdate(QStringLiteral("UPDATE lots SET quantiteDisponible = ? WHERE id = ?"), {q, id});|1|lots.quantiteDisponible, which only stock/mouvement_lot.cpp writes
stock/lot_service.cpp|int x = 0;\nconst QString s = QStringLiteral("UPDATE lots SET dateModification = ?, "\n                                  "statut = ? WHERE id = ?");|2|lots.statut, which only stock/mouvement_lot.cpp writes
stock/perte_stock_service.cpp|tx.rawUpdate(QStringLiteral("UPDATE lots SET quantiteDisponibleX2 = quantiteDisponibleX2 - 1 WHERE id = ?"));|1|lots.quantiteDisponibleX2, which only stock/mouvement_lot.cpp writes
stock/lot_service.cpp|const qint64 id = tx.insert(QStringLiteral("lots"), ligne);|1|lots.quantiteDisponible, which only stock/mouvement_lot.cpp writes
stock/lot_service.cpp|tx.rawInsert(QStringLiteral("INSERT INTO lots (produitId, numeroLot, statut) VALUES (?, ?, ?)"), v);|1|lots.statut, which only stock/mouvement_lot.cpp writes
purchasing/achat_service.cpp|txn.rawUpdate(QStringLiteral("UPDATE produits SET prixVente = ? WHERE id = ?"), {p, id});|1|produits.prixVente, which only catalogue/produit_service.cpp writes
catalogue/code_produit_service.cpp|txn.rawUpdate(QStringLiteral("UPDATE produits SET actif = ") + actif + QStringLiteral(", stock = 0 WHERE id = ?"));|1|produits.stock, which only stock/mouvement_stock_produit.cpp writes
sales/vente_service.cpp|txn.rawUpdate(QStringLiteral("UPDATE produits SET %1 WHERE id = ?").arg(a), v);|1|produits.stockX2, which only stock/mouvement_stock_produit.cpp writes
sales/vente_service.cpp|txn.rawUpdate(QStringLiteral("UPDATE produits SET ") + affectations + QStringLiteral(" WHERE id = ?"));|1|produits.stock, which only stock/mouvement_stock_produit.cpp writes
sales/vente_service.cpp|txn.insert(QStringLiteral("mouvements_caisse"), ligne);|1|mouvements_caisse, which only cash/caisse_service.cpp writes
sales/vente_service.cpp|txn.rawInsert(QStringLiteral("INSERT INTO mouvements_stock (produitId) VALUES (?)"), {id});|1|mouvements_stock, which only stock/mouvement_stock_service.cpp writes
catalogue/scanner.cpp|db.rawInsert(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)"), v);|1|parametres, which only core/settings_store.cpp writes
maintenance/purge.cpp|txn.execute(QStringLiteral("DELETE FROM journal_audit WHERE id < ?"), {id});|1|journal_audit, which only security/journal_audit_service.cpp writes
sales/vente_service.cpp|txn.rawUpdate(QStringLiteral("update sync_outbox set status = ? where id = ?"), v);|1|sync_outbox, which only sync/synchronisation_outbox_service.cpp writes
core/schema_upgrade.cpp|db.execute(QStringLiteral("UPDATE produits SET stockX2 = stock * 2"));|1|produits.stockX2, which only stock/mouvement_stock_produit.cpp writes
'

while IFS='|' read -r file text line why; do
  [[ -z "$file" ]] && continue
  tree="$work/case$((++n))"
  put "$tree" "$file" "$text"
  output="$("$check" "$tree" 2>&1)"
  status=$?
  if [[ $status -ne 1 ]]; then
    fail "$file: '$text' exits with $status, not 1: $output"
    continue
  fi
  if ! grep -qF "writers: $file:$line " <<<"$output"; then
    fail "$file: '$text' is not named by its file and line $line: $output"
  fi
  if [[ "$output" != *"$why"* ]]; then
    fail "$file: '$text' does not say \"$why\": $output"
  fi
done <<<"$refused"

# Allowed: each owner writing what it owns, the listed exceptions, reads, writes of other
# columns or tables, deletions of rows whose columns have an owner, and comments.
allowed="$work/allowed"
put "$allowed" stock/mouvement_lot.cpp 'tx.rawUpdate(QStringLiteral("UPDATE lots SET quantiteDisponible = ?, statut = ? WHERE id = ?"));'
put "$allowed" stock/mouvement_lot.cpp 'tx.rawInsert(QStringLiteral("INSERT INTO lots (quantiteDisponible, quantiteDisponibleX2) VALUES (?, ?)"));'
put "$allowed" stock/mouvement_stock_produit.cpp 'const QString s = QStringLiteral("UPDATE produits SET stockX2 = ") + x2 +\n    QStringLiteral(" + ?, stock = (") + x2 + QStringLiteral(" + ?) / 2.0, prixAchat = ? WHERE id = ?");'
put "$allowed" stock/mouvement_stock_service.cpp 'tx.rawInsert(QStringLiteral("INSERT INTO mouvements_stock (produitId) VALUES (?)"));'
put "$allowed" catalogue/produit_service.cpp 'tx.rawUpdate(QStringLiteral("UPDATE produits SET %1 WHERE id = ?").arg(a), v);'
put "$allowed" catalogue/produit_service.cpp 'const qint64 id = txn.insert(QStringLiteral("produits"), ligne);'
put "$allowed" core/settings_store.cpp 'executor.execute(QStringLiteral("DELETE FROM parametres"));'
put "$allowed" core/schema_creation.cpp 'db.rawInsert(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)"), v);'
put "$allowed" catalogue/code_produit_service.cpp 'txn.rawUpdate(QStringLiteral("UPDATE produits SET codeBarres = ? WHERE id = ?"), v);'
put "$allowed" sync/synchronisation_outbox_service.cpp 'txn.rawUpdate(QStringLiteral("UPDATE lots SET syncId = ? WHERE id = ?"), v);'
put "$allowed" sync/synchronisation_outbox_service.cpp 'txn.rawUpdate(QStringLiteral("UPDATE sync_outbox SET status = ? WHERE id = ?"), v);'
put "$allowed" stock/lot_service.cpp 'tx.rawDelete(QStringLiteral("DELETE FROM lots WHERE id = ?"), {id});'
put "$allowed" stock/lot_service.cpp 'tx.rawQuery(QStringLiteral("SELECT quantiteDisponible, statut FROM lots WHERE id = ?"), {id});'
put "$allowed" stock/lot_service.cpp '    // UPDATE lots SET statut = ? is the primitive'"'"'s to write'
put "$allowed" stock/lot_service.cpp 'ligne.insert(QStringLiteral("statut"), statut);'
put "$allowed" stock/archive.cpp 'tx.rawUpdate(QStringLiteral("UPDATE lots_archive SET statut = ? WHERE id = ?"), v);'
put "$allowed" purchasing/achat_service.cpp 'txn.rawUpdate(QStringLiteral("UPDATE produits SET actif = ") + actif + QStringLiteral(" WHERE id = ?"));'
put "$allowed" cash/caisse_service.cpp 'txn.rawInsert(QStringLiteral("INSERT INTO mouvements_caisse (caisseId) VALUES (?)"), v);'
output="$("$check" "$allowed" 2>&1)"
status=$?
if [[ $status -ne 0 || "$output" != "writers: every watched table and column has its one writer" ]]; then
  fail "the allowed tree is refused ($status): $output"
fi

# A root without src/ is a usage error, not a pass.
mkdir -p "$work/empty"
"$check" "$work/empty" >/dev/null 2>&1
status=$?
if [[ $status -ne 2 ]]; then fail "a root without src/ exits with $status, not 2"; fi

if [[ $failures -ne 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "every case passed ($n refused writes, one allowed tree)"
