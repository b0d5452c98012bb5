#include "GuideBook.h"

#include "VelmoraSettings.h"
#include "core/content/HelpTopics.h"

namespace {

QStringList Numbered(const QList<int>& numbers)
{
    QStringList paragraphs;
    for (int number : numbers)
        paragraphs.append(HelpTopics::Paragraph(number));
    return paragraphs;
}

GuideChapter FirstStart()
{
    GuideChapter chapter{QStringLiteral("Primo avvio"), Numbered({19})};
    chapter.paragraphs
        << QStringLiteral(u"All'avvio il programma mostra la finestra di accesso. Digitare la password "
                          u"nel campo di testo e premere OK oppure il tasto Invio. Le lettere da A a Z "
                          u"possono essere digitate indifferentemente in maiuscolo o in minuscolo; la "
                          u"password iniziale è ") +
               VelmoraSettings::InitialPassword() + QStringLiteral(".")
        << QStringLiteral(u"Per cambiare la password, premere il pulsante Cambia password nella finestra "
                          u"di accesso, digitare la password attuale nel campo Vecchia password, la nuova "
                          u"password nei campi Nuova password e Conferma nuova password e, infine, premere "
                          u"OK. Un messaggio confermerà che la modifica è stata completata con successo e "
                          u"da quel momento l'accesso richiederà la nuova password.")
        << QStringLiteral(u"Dopo l'accesso appare la finestra di partenza del programma, dalla quale si "
                          u"aprono le tre applicazioni: Configura posti, Crea evento e Assegna posti. In "
                          u"ogni finestra, l'icona o il pulsante della guida spiega l'applicazione in uso "
                          u"e permette di aprire anche questo documento.");
    return chapter;
}

// For the desk operators of a folder shared by several workstations. Every
// message the program gives when desks meet is named here in its own words.
GuideChapter SeveralDesks()
{
    GuideChapter chapter{QStringLiteral(u"Lavorare con più postazioni"), {}};
    chapter.paragraphs
        << QStringLiteral(u"Più postazioni possono lavorare contemporaneamente sugli stessi elenchi quando la "
                          u"cartella del programma si trova in una cartella condivisa della rete locale: ogni "
                          u"postazione avvia Velmora da quella cartella e lavora sugli stessi file, cioè "
                          u"l'elenco dei posti (Elenco_Posti.lst) e gli archivi degli eventi.")
        << QStringLiteral(u"Quando si apre un evento che un'altra postazione ha già aperto, un messaggio "
                          u"avverte: «Questo evento è aperto anche su un'altra postazione», con il nome della "
                          u"postazione e l'ora da cui lo tiene aperto; per l'elenco dei posti il messaggio è "
                          u"«L'elenco dei posti è aperto anche su un'altra postazione». Se l'altra finestra è "
                          u"aperta sullo stesso computer, il messaggio parla di un'altra finestra di Velmora su "
                          u"questa postazione. Si può lavorare normalmente: le modifiche salvate da ciascuna "
                          u"postazione verranno unite.")
        << QStringLiteral(u"Mentre una schermata è aperta, Velmora controlla ogni secondo se un'altra "
                          u"postazione ha salvato lo stesso elenco e, in tal caso, ne mostra subito le modifiche, "
                          u"senza bisogno di salvare: le prenotazioni fatte altrove compaiono nell'elenco, "
                          u"mentre le modifiche fatte su questa postazione e non ancora salvate restano al loro "
                          u"posto, e il posto selezionato resta selezionato. Se un posto cambiato qui e non "
                          u"ancora salvato è stato intanto salvato in modo diverso da un'altra postazione, appare "
                          u"il messaggio «un'altra postazione ha appena salvato modifiche diverse» e l'elenco "
                          u"mostra per quel posto la versione dell'altra postazione.")
        << QStringLiteral(u"Prima di prenotare o disdire un posto, premendo Prenota/Disdici, Velmora avverte se "
                          u"un'altra postazione lo sta modificando senza averlo ancora salvato («il posto ... è "
                          u"in corso di modifica», con la persona a cui lo sta prenotando) oppure se lo ha già "
                          u"modificato e salvato («nel frattempo un'altra postazione ha prenotato il posto», «ha "
                          u"liberato il posto», «ha eliminato il posto»). Si può comunque proseguire: quando "
                          u"due postazioni cambiano lo stesso posto, vale il primo salvataggio.")
        << QStringLiteral(u"Premendo Salva e chiudi, se nel frattempo un'altra postazione ha salvato lo stesso "
                          u"elenco, Velmora unisce le modifiche delle due postazioni posto per posto e lo dice: "
                          u"«Nel frattempo un'altra postazione ha salvato questo evento: le sue modifiche e "
                          u"quelle fatte qui sono state unite e salvate.» I posti aggiunti, eliminati o "
                          u"prenotati su ciascuna postazione ci sono tutti, e nessun posto viene mai ripetuto.")
        << QStringLiteral(u"Se invece le due postazioni hanno cambiato in modo diverso lo stesso posto, per "
                          u"esempio prenotandolo a persone diverse, vale il primo salvataggio: appare il "
                          u"messaggio «nel frattempo un'altra postazione ha salvato modifiche diverse degli "
                          u"stessi posti, quindi non è stato salvato nulla», seguito dall'elenco dei posti "
                          u"contesi, ciascuno con la versione di questa postazione («qui») e quella dell'altra "
                          u"(«sull'altra postazione»). L'elenco mostra ora per quei posti la versione dell'altra "
                          u"postazione, mentre tutte le altre modifiche restano nell'elenco, non ancora salvate: "
                          u"bisogna assegnare un altro posto alle persone interessate e premere di nuovo Salva e "
                          u"chiudi.")
        << QStringLiteral(u"Se nel frattempo un'altra postazione ha eliminato l'evento, Velmora chiede se "
                          u"crearlo di nuovo con l'elenco mostrato («nel frattempo l'archivio di questo evento è "
                          u"stato eliminato da un'altra postazione»). Rispondendo No, l'elenco resta sullo "
                          u"schermo senza essere salvato («L'archivio di questo evento non è stato creato di "
                          u"nuovo e l'elenco mostrato non è salvato»): per crearlo basta premere ancora Salva e "
                          u"chiudi e rispondere Sì, mentre chiudendo la finestra l'elenco viene scartato. Allo "
                          u"stesso modo, prima di eliminare un evento la conferma avverte se «l'evento "
                          u"selezionato è aperto anche» su un'altra postazione, che se ne accorgerà solo al "
                          u"momento di salvare.")
        << QStringLiteral(u"Durante il salvataggio ogni postazione blocca il file per un istante. Se un'altra "
                          u"postazione sta salvando proprio in quel momento, il messaggio «è in uso da ..., che lo "
                          u"sta salvando in questo momento» propone di riprovare. Se invece il blocco è rimasto "
                          u"da un salvataggio interrotto, per esempio perché quella postazione si è spenta, il "
                          u"messaggio dice che essa «sembra aver interrotto un salvataggio senza concluderlo» e "
                          u"fra quanti secondi il blocco verrà liberato: basta attendere, il salvataggio si "
                          u"completa da solo.")
        << QStringLiteral(u"Ogni modifica fatta in una schermata viene conservata subito in un piccolo file "
                          u"accanto all'elenco, anche prima di salvare. Se il programma si chiude senza salvare "
                          u"(un'interruzione di corrente, un blocco del computer), alla successiva apertura dello "
                          u"stesso elenco su quella postazione appare il messaggio «Su questa postazione sono "
                          u"rimaste modifiche» non salvate, con il numero delle righe modificate e l'ora. "
                          u"Rispondendo Sì le modifiche tornano nell'elenco, unite a quanto le altre postazioni "
                          u"hanno salvato nel frattempo: se qualche posto è stato cambiato in modo diverso, il "
                          u"messaggio «ha salvato modifiche diverse di alcuni posti recuperati» (per l'elenco dei "
                          u"posti, «di alcune righe recuperate») lo indica. Rispondendo No le modifiche vengono "
                          u"eliminate. Le modifiche recuperate vanno poi salvate con Salva e chiudi.")
        << QStringLiteral(u"Chiudendo una schermata con il pulsante di chiusura della finestra, se ci sono "
                          u"modifiche non salvate Velmora chiede conferma: «Chiudere la finestra e scartarle?». "
                          u"Rispondendo No la schermata resta aperta con le sue modifiche.")
        << QStringLiteral(u"Nella cartella del programma, accanto agli archivi, compaiono file nascosti il cui "
                          u"nome comincia con .~vlm-: sono i blocchi dei salvataggi in corso, i segni delle "
                          u"postazioni che hanno un elenco aperto e le modifiche non ancora salvate. Non sono "
                          u"eventi e il programma non li mostra mai; si possono eliminare soltanto quando nessuna "
                          u"postazione sta usando Velmora, perché contengono anche le modifiche che il programma "
                          u"potrebbe dover recuperare.")
        << QStringLiteral(u"Tutte le postazioni devono poter leggere e scrivere i file della cartella condivisa. "
                          u"Gli orologi delle postazioni possono non coincidere: Velmora non ne tiene conto per "
                          u"decidere, e un blocco lasciato da una postazione spenta viene liberato dopo mezzo "
                          u"minuto. Una chiavetta USB va usata da una postazione alla volta. Le modifiche delle "
                          u"altre postazioni arrivano entro pochi secondi; per molte postazioni, sedi diverse o "
                          u"reti lente è preferibile tenere gli elenchi su un server PostgreSQL, come spiega il "
                          u"capitolo dedicato al server.");
    return chapter;
}

// Lists out to a spreadsheet and registrations in from one. The dialogs'
// words and the preview's verdicts are quoted as the program shows them.
GuideChapter ExportAndImport()
{
    GuideChapter chapter{QStringLiteral("Esportare e importare gli elenchi"), {}};
    chapter.paragraphs
        << QStringLiteral(u"Gli elenchi possono uscire dal programma come fogli di calcolo, per mandarli a chi "
                          u"prepara il pranzo, alla ditta dei pullman o a chi accoglie gli ospiti, e possono entrare "
                          u"da un foglio di calcolo, per assegnare in una volta sola i posti alle persone iscritte. I "
                          u"pulsanti Esporta e Importa da file si trovano nella schermata di un evento, accanto alle "
                          u"istruzioni, e nella schermata di configurazione dei posti, accanto al titolo.")
        << QStringLiteral(u"Premendo Esporta si sceglie il formato del file: Excel (.xlsx), LibreOffice (.ods) "
                          u"oppure CSV per Excel (.csv). Per un evento si sceglie anche quali posti esportare: tutti, "
                          u"solo quelli prenotati o solo quelli liberi. Per il CSV si sceglie la codifica: "
                          u"Windows-1252, adatta a Excel in italiano, oppure UTF-8 con BOM, che conserva qualunque "
                          u"carattere. Premendo Esporta... si sceglie dove salvare il file: il programma propone il "
                          u"nome dell'evento (per l'elenco dei posti, Elenco posti) nella cartella Documenti e "
                          u"aggiunge da sé l'estensione del formato.")
        << QStringLiteral(u"Il file contiene una riga di intestazione (Posto, Persona e Telefono; per l'elenco dei "
                          u"posti la sola colonna Posto) e una riga per ogni posto, esattamente come l'elenco appare "
                          u"sullo schermo, comprese le modifiche non ancora salvate: in questo caso sia la finestra "
                          u"di esportazione sia il messaggio finale lo ricordano. Nei file Excel e LibreOffice ogni "
                          u"cella è testo: gli zeri iniziali dei numeri di telefono restano e nessun contenuto viene "
                          u"calcolato come una formula. Il foglio porta il nome dell'evento, la riga di intestazione "
                          u"resta ferma in cima e ha i filtri, e la stampa esce come l'elenco stampato dal programma: "
                          u"su fogli A4 orizzontali, con il titolo in cima a ogni pagina, la riga di intestazione "
                          u"ripetuta e la data di stampa in fondo.")
        << QStringLiteral(u"Nel file CSV i campi sono separati dal punto e virgola e ogni riga termina con un a capo. "
                          u"Un campo che un foglio di calcolo prenderebbe per una formula, perché comincia con =, +, - "
                          u"oppure @, o per un numero o una data che perderebbero qualche carattere, come un telefono "
                          u"che comincia con 0, è preceduto da un apostrofo, che Excel e LibreOffice mostrano: così "
                          u"il contenuto arriva intatto e nulla viene eseguito. Con la codifica Windows-1252 un "
                          u"carattere che questa codifica non conosce diventa un punto interrogativo.")
        << QStringLiteral(u"Premendo Importa da file si sceglie un foglio di calcolo Excel (.xlsx) o LibreOffice "
                          u"(.ods), oppure un file CSV, di cui il programma riconosce da solo il separatore (punto e "
                          u"virgola, virgola o tabulazione) e la codifica (Windows-1252 oppure UTF-8, con o senza "
                          u"BOM). Di un foglio di calcolo si legge il primo foglio; una formula non viene mai "
                          u"calcolata: se ne legge il risultato che il foglio mostrava. Anche un file esportato dal "
                          u"programma si può importare di nuovo: l'apostrofo messo davanti ai campi del CSV viene "
                          u"tolto.")
        << QStringLiteral(u"Si apre quindi l'anteprima: in alto il nome del file, che cosa contiene e quante righe, "
                          u"poi la colonna del posto, quella della persona e quella del telefono, che il programma "
                          u"deduce dalla riga di intestazione (per esempio Posto, Nome e cognome, Cellulare) e che si "
                          u"possono cambiare, e la casella «La prima riga contiene i nomi delle colonne». La tabella "
                          u"mostra, riga per riga, che cosa accadrà: «Prenota il posto libero»; «Aggiunge il posto» "
                          u"oppure «Aggiunge il posto e lo prenota», per un posto che l'elenco non ha; «Già prenotato "
                          u"a questa persona» e «Il posto è già in elenco», che non cambiano nulla; «Aggiorna il "
                          u"telefono della persona»; «Saltata: il posto è già prenotato a» un'altra persona, a meno "
                          u"di spuntare «Sostituisci le prenotazioni dei posti già prenotati ad altre persone», che "
                          u"la cambia in «Sostituisce la prenotazione di»; «Saltata: il posto compare già alla riga» "
                          u"indicata; infine «Rifiutata», con il motivo: un posto di oltre 50 caratteri, una persona "
                          u"o un telefono di oltre 30, il posto mancante, oppure caratteri di controllo. Un campo "
                          u"troppo lungo non viene mai tagliato: la riga viene rifiutata e il campo resta intero "
                          u"nell'anteprima, così si può correggere il file. In fondo un riepilogo conta le righe da "
                          u"prenotare, da aggiungere, invariate, saltate e rifiutate.")
        << QStringLiteral(u"Premendo Applica e chiudi le modifiche compaiono nell'elenco come se fossero state fatte "
                          u"a mano: non sono ancora salvate, vengono conservate come ogni altra modifica e con Salva e "
                          u"chiudi vengono salvate e, se nel frattempo un'altra postazione ha salvato lo stesso "
                          u"elenco, unite alle sue posto per posto. Annulla lascia l'elenco com'era. Nella schermata "
                          u"di configurazione dei posti l'importazione legge una sola colonna, quella dei nomi dei "
                          u"posti, e aggiunge in fondo all'elenco i posti che non ci sono ancora.")
        << QStringLiteral(u"Un file che non si può leggere viene segnalato con il motivo, per esempio «il file è "
                          u"danneggiato o non è un foglio di calcolo», «è un file di Excel 97-2003 (.xls)», che va "
                          u"aperto e salvato come .xlsx, «il file contiene più di 1.000.001 righe» oppure «il file "
                          u"compresso si espande oltre» il limite; un file che non si può scrivere, anch'esso con il "
                          u"motivo, per esempio «la cartella non esiste». Di ogni foglio si leggono le prime 64 "
                          u"colonne e i primi 1.000 caratteri di ogni cella, e l'anteprima lo segnala quando un "
                          u"file ne ha di più.");
    return chapter;
}

// For whoever installs Velmora for an organisation whose lists live on a
// PostgreSQL server. The settings, roles and commands are the ones the
// program reads and runs; the messages are quoted in their own words.
GuideChapter OnAServer()
{
    GuideChapter chapter{QStringLiteral(u"Elenchi su un server PostgreSQL (per gli amministratori)"), {}};
    chapter.paragraphs
        << QStringLiteral(u"Un'installazione può tenere l'elenco dei posti e tutti gli eventi su un server "
                          u"PostgreSQL invece che nella cartella del programma: conviene quando le postazioni "
                          u"sono molte, in sedi diverse o collegate da una VPN o da una rete senza fili, oppure "
                          u"quando i dati devono essere salvati insieme agli altri database dell'organizzazione. "
                          u"Il file delle password di accesso al programma resta comunque nella cartella del "
                          u"programma. Le postazioni usano le stesse finestre e ricevono gli stessi messaggi "
                          u"descritti nel capitolo precedente; le modifiche salvate da un'altra postazione "
                          u"compaiono subito, e i salvataggi non lasciano alcun file nella cartella.")
        << QStringLiteral(u"Il server si indica con il file Velmora_Server.ini, accanto al programma; senza "
                          u"questo file gli elenchi restano nella cartella. Il file contiene la sezione [Server] "
                          u"con le voci Host (uno o più server separati da virgole: si usa quello che accetta i "
                          u"salvataggi), Port, Database, User, TLS (la modalità di cifratura della connessione), "
                          u"TLSRootCert, TLSCert e TLSKey (i percorsi dei certificati), ConnectTimeout, "
                          u"StatementTimeout e LockTimeout (i secondi di attesa per il collegamento, per ogni "
                          u"operazione e per un blocco; 5, 60 e 10 se non indicati) e Service (un servizio del "
                          u"file dei servizi di PostgreSQL, che può indicare tutto il resto). Un file che non si "
                          u"può usare impedisce il collegamento, e un messaggio dice perché: il file «contiene la "
                          u"chiave sconosciuta» indicata, una chiave «compare più volte», un valore «non è "
                          u"valido», il file «non ha la sezione» [Server], oppure «non è stato possibile "
                          u"leggere» il file.")
        << QStringLiteral(u"La password del database non va mai scritta in Velmora_Server.ini, che la rifiuta "
                          u"(«la password del database non si scrive nella cartella del programma»): ogni "
                          u"postazione la trova nel file .pgpass dell'utente, oppure si fa riconoscere con "
                          u"un certificato personale, oppure la indica il file dei servizi di PostgreSQL. Un "
                          u"server che non si trova sullo stesso computer viene raggiunto con una connessione "
                          u"cifrata che verifica il certificato del server (verify-full), a meno che la voce TLS "
                          u"non dica altrimenti: il certificato del server deve quindi essere firmato "
                          u"dall'autorità indicata in root.crt (o in TLSRootCert) e portare il nome del server.")
        << QStringLiteral(u"Sul server conviene creare due utenti: uno proprietario dello schema velmora, che "
                          u"crea e aggiorna le tabelle del programma, e uno per le postazioni, che può soltanto "
                          u"leggere e modificare le righe di quelle tabelle. Nessuno dei due deve essere un "
                          u"superutente o poter creare utenti o database. La prima volta il programma va avviato "
                          u"(o l'importazione va eseguita) con l'utente proprietario, che crea le tabelle; poi "
                          u"ogni postazione usa l'utente delle postazioni. Anche dopo un aggiornamento di "
                          u"Velmora che cambia le tabelle, il primo avvio va fatto con l'utente proprietario.")
        << QStringLiteral(u"Se il server non risponde entro il tempo indicato, o rifiuta il collegamento, appare "
                          u"il messaggio «non è stato possibile collegarsi al server PostgreSQL», con il nome del "
                          u"server e il motivo; se il server è raggiungibile ma un'operazione non riesce, il "
                          u"messaggio è «il server PostgreSQL ... non ha eseguito l'operazione», anch'esso con il "
                          u"motivo. In entrambi i casi l'elenco mostrato resta sullo schermo e si può salvare di "
                          u"nuovo quando il server torna disponibile. Se l'utente delle postazioni «non ha i "
                          u"permessi sulle tabelle di Velmora», l'amministratore del database deve concederli; "
                          u"se sul server «mancano le tabelle di Velmora» nella versione richiesta, il programma "
                          u"va avviato una volta con l'utente proprietario; se le tabelle sono a una versione «più recente di "
                          u"questo programma», va aggiornato Velmora sulla postazione. Il messaggio «non è stato "
                          u"possibile preparare le tabelle di Velmora» indica il motivo per cui la creazione o "
                          u"l'aggiornamento delle tabelle non è riuscito; il messaggio «non è sul server» indica "
                          u"un evento eliminato nel frattempo, e «non è leggibile» un elenco del server che "
                          u"contiene righe non valide.")
        << QStringLiteral(u"Per portare sul server gli elenchi di una cartella si avvia il programma con "
                          u"l'opzione di importazione, seguita dalla cartella:")
        << QStringLiteral(u"velmora --server-import CARTELLA")
        << QStringLiteral(u"Per riportarli in una cartella vuota si usa invece l'opzione di esportazione:")
        << QStringLiteral(u"velmora --server-export CARTELLA")
        << QStringLiteral(u"Entrambe le operazioni si svolgono senza finestre, usano il server di "
                          u"Velmora_Server.ini, scrivono una riga per ogni elenco e non sovrascrivono mai un "
                          u"elenco che esiste già, che viene segnalato e saltato. I file esportati sono identici "
                          u"a quelli che il programma scrive nella sua cartella.")
        << QStringLiteral(u"Il backup degli elenchi è il backup dello schema velmora del database, per esempio "
                          u"con pg_dump; per ripristinarlo si carica il backup con pg_restore in un database "
                          u"vuoto preparato come sopra, con l'utente proprietario. In alternativa, l'esportazione "
                          u"descritta sopra produce una copia degli elenchi che il programma può aprire anche "
                          u"da una cartella.");
    return chapter;
}

GuideChapter FromTopic(const QString& title, HelpTopic topic)
{
    return {title, HelpTopics::Paragraphs(topic)};
}

} // namespace

namespace GuideBook {

QString Title()
{
    return QStringLiteral("Velmora");
}

QString Subtitle()
{
    return QStringLiteral(u"Guida all'utilizzo del software");
}

QList<GuideChapter> Chapters()
{
    return {
        {QStringLiteral("Introduzione"), Numbered({1, 21})},
        FirstStart(),
        FromTopic(QStringLiteral("Configurazione posti"), HelpTopic::ConfigurazionePosti),
        FromTopic(QStringLiteral("Creazione evento"), HelpTopic::CreazioneEvento),
        FromTopic(QStringLiteral("Assegnazione posti a sedere"), HelpTopic::AssegnazionePosti),
        {QStringLiteral("Rete locale, chiavetta USB e backup"), Numbered({18, 20})},
        SeveralDesks(),
        ExportAndImport(),
        OnAServer(),
    };
}

QList<qsizetype> PageStarts(const QList<GuideLine>& lines, double pageHeight, int keepLines)
{
    QList<qsizetype> starts;
    qsizetype chapterPage = 0;
    const auto closeChapter = [&](qsizetype end) {
        const qsizetype last = starts.size() - 1;
        if (last > chapterPage && end - starts[last] < keepLines)
            starts[last] = qMax(starts[last - 1] + 1, end - keepLines);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0 || lines[i].opensChapter) {
            if (i > 0)
                closeChapter(i);
            chapterPage = starts.size();
            starts.append(i);
        } else if (lines[i].top + lines[i].height - lines[starts.last()].top > pageHeight) {
            starts.append(i);
        }
    }
    closeChapter(lines.size());
    return starts;
}

} // namespace GuideBook
