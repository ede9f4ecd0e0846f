SET NAMES latin1;

-- The shared Orvanto database: every table and column that the clients, the fax print spooler and
-- the messaging server use, created empty but for the one Sistema row and the administrator.
--
-- Load it into an empty database chosen by the caller:
--     mariadb <dbname> < sql/schema.sql
--
-- Conventions that the programs rely on:
-- * Texts are latin1 (the server's latin1 is Windows-1252) with the default case-insensitive
--   collation latin1_swedish_ci: the programs' own uniqueness checks and the comparisons with a
--   stored blank (RecvdSent = '') depend on it.
-- * Flags and kind letters are CHAR(1): 'S' for yes and a blank for no unless noted.
-- * Ids of most tables are handed out by the program from the Sistema.LastID_<x> counters under
--   LOCK TABLES Sistema WRITE, so those primary keys are plain INT. Only the ID_AUTO columns (and
--   SaldoriaFornitori.ID) are filled by the database; ID_AUTO columns also keep rows in insertion
--   order where the programs read them back in that order.
-- * Uniqueness that the program checks itself (account addresses, fax and SMS numbers, modem
--   names, cover names, user names) has no UNIQUE index: redirected accounts and lines keep those
--   values empty.
-- * The zero date-time '0000-00-00 00:00:00' means "no date".
-- * Every column is NOT NULL with a default (blobs excepted), so an INSERT that names only some
--   columns works with or without strict mode.

SET @orv_saved_sql_mode = @@SESSION.sql_mode;
SET SESSION sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

-- ---------------------------------------------------------------------------------------------
-- System-wide options and id counters: exactly one row.
-- ---------------------------------------------------------------------------------------------
CREATE TABLE Sistema (
    LastID_Cartelle         INT NOT NULL DEFAULT 0,
    LastID_CodaFax          INT NOT NULL DEFAULT 0,
    LastID_Contatti         INT NOT NULL DEFAULT 0,
    LastID_Covers           INT NOT NULL DEFAULT 0,
    LastID_Fax              INT NOT NULL DEFAULT 0,
    LastID_Gruppi           INT NOT NULL DEFAULT 0,
    LastID_IndEMail         INT NOT NULL DEFAULT 0,
    LastID_IndFax           INT NOT NULL DEFAULT 0,
    LastID_IndSMS           INT NOT NULL DEFAULT 0,
    LastID_Liste            INT NOT NULL DEFAULT 0,
    LastID_Msg              INT NOT NULL DEFAULT 0,
    LastID_MsgBlob          INT NOT NULL DEFAULT 0,
    LastID_PermessiCartelle INT NOT NULL DEFAULT 0,
    LastID_Rubriche         INT NOT NULL DEFAULT 0,
    LastID_Utenti           INT NOT NULL DEFAULT 0,
    VersioneDBServer        VARCHAR(20) NOT NULL DEFAULT '',
    VersioneDBClient        VARCHAR(20) NOT NULL DEFAULT '',
    VersioneDBSpooler       VARCHAR(20) NOT NULL DEFAULT '',
    -- "SALDORIA" (any case) turns on the customer-specific functions
    Partic                  VARCHAR(50) NOT NULL DEFAULT '',
    -- switchboard prefixes separated by CR, the first is the default, "vuoto" = no prefix
    FaxPrefissoCentr        TEXT NOT NULL DEFAULT '',
    NoPasswdLoginMailto     CHAR(1) NOT NULL DEFAULT ' ',
    NoPasswdLoginSendFax    CHAR(1) NOT NULL DEFAULT ' ',
    AlwaysExtEMailTransport CHAR(1) NOT NULL DEFAULT ' ',
    BackupInCorso           CHAR(1) NOT NULL DEFAULT ' ',
    -- largest e-mail (MB) the server downloads, 0 = no limit
    MaxSizeEMailMsg         INT NOT NULL DEFAULT 0,
    -- days before fetched mail leaves the POP3 server: 0 at once, 9999 never
    DaysServerStoreMsg      INT NOT NULL DEFAULT 0,
    -- minutes between automatic fetches, 0 = off
    AutoFetchInterval       INT NOT NULL DEFAULT 0,
    ScanEMailVirus          CHAR(1) NOT NULL DEFAULT ' ',
    SetReadToDeletedMsg     CHAR(1) NOT NULL DEFAULT ' ',
    -- text put before each sent SMS: blank nothing, 'O' organisation, 'S' organisation and user
    PrefixSMSText           CHAR(1) NOT NULL DEFAULT ' ',
    -- minutes after midnight of the daily backup, 0 = off, at most 1439
    MinAfterMidnightBackup  INT NOT NULL DEFAULT 0,
    LastBackupDate          DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    -- MIME templates of the customer-specific delivery-note and invoice e-mails
    TemplateDDT             LONGTEXT NOT NULL DEFAULT '',
    TemplateFattura         LONGTEXT NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- ---------------------------------------------------------------------------------------------
-- Users and permissions
-- ---------------------------------------------------------------------------------------------

-- Program users; ID 0 is the administrator. IDs from LastID_Utenti.
CREATE TABLE Utenti (
    ID                  INT NOT NULL,
    Nome                VARCHAR(50) NOT NULL DEFAULT '',
    -- encoded form of the password (8 characters), empty for an empty password
    Password            VARCHAR(16) NOT NULL DEFAULT '',
    -- signature text and picture (BMP bytes) for fax cover pages
    FirmaTesto          TEXT NOT NULL DEFAULT '',
    FirmaBitmap         LONGBLOB NULL,
    -- folder for the user's manual routing, 0 none
    IDCartellaRecvd     INT NOT NULL DEFAULT 0,
    -- default e-mail account, 0 none
    IDAccountEMailDef   INT NOT NULL DEFAULT 0,
    Reparto             VARCHAR(50) NOT NULL DEFAULT '',
    RepartoFax          VARCHAR(30) NOT NULL DEFAULT '',
    RepartoTel          VARCHAR(30) NOT NULL DEFAULT '',
    CannotTypeSMSNumber CHAR(1) NOT NULL DEFAULT ' ',
    LumaqActive         CHAR(1) NOT NULL DEFAULT ' ',
    PRIMARY KEY (ID),
    KEY Nome (Nome),
    KEY IDCartellaRecvd (IDCartellaRecvd),
    KEY IDAccountEMailDef (IDAccountEMailDef)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- A restricted user's rights on one folder. IDs from LastID_PermessiCartelle.
CREATE TABLE PermessiCartelle (
    ID           INT NOT NULL,
    IDUtente     INT NOT NULL DEFAULT 0,
    IDCartella   INT NOT NULL DEFAULT 0,
    Lettura      CHAR(1) NOT NULL DEFAULT ' ',
    Creazione    CHAR(1) NOT NULL DEFAULT ' ',
    Modifica     CHAR(1) NOT NULL DEFAULT ' ',
    Eliminazione CHAR(1) NOT NULL DEFAULT ' ',
    PRIMARY KEY (ID),
    KEY IDUtente (IDUtente, IDCartella),
    KEY IDCartella (IDCartella)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Rights on one account inside a PermessiCartelle row.
CREATE TABLE PermessiAccount (
    ID_AUTO            INT NOT NULL AUTO_INCREMENT,
    IDPermessiCartelle INT NOT NULL DEFAULT 0,
    -- 'P' e-mail, 'F' fax, 'S' SMS
    TipoAccount        CHAR(1) NOT NULL DEFAULT ' ',
    IDAccount          INT NOT NULL DEFAULT 0,
    EreditaPermessi    CHAR(1) NOT NULL DEFAULT ' ',
    Lettura            CHAR(1) NOT NULL DEFAULT ' ',
    Creazione          CHAR(1) NOT NULL DEFAULT ' ',
    Modifica           CHAR(1) NOT NULL DEFAULT ' ',
    Eliminazione       CHAR(1) NOT NULL DEFAULT ' ',
    PRIMARY KEY (ID_AUTO),
    KEY IDPermessiCartelle (IDPermessiCartelle, TipoAccount, IDAccount),
    KEY Account (TipoAccount, IDAccount)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- ---------------------------------------------------------------------------------------------
-- Folders
-- ---------------------------------------------------------------------------------------------

-- The shared folder tree. IDs from LastID_Cartelle.
-- Tipo: blank user folder, 'C' account folder, 'I' inbox, 'O' outbox, 'S' sent, 'T' trash,
-- 'V' virtual folder. Ordine sorts siblings: '1'..'4' the standard sub-folders, '9' user and
-- account folders, 'V' virtual folders.
CREATE TABLE Cartelle (
    ID       INT NOT NULL,
    Nome     VARCHAR(200) NOT NULL DEFAULT '',
    IDParent INT NOT NULL DEFAULT 0,
    Tipo     CHAR(1) NOT NULL DEFAULT ' ',
    Ordine   CHAR(1) NOT NULL DEFAULT '9',
    PRIMARY KEY (ID),
    KEY IDParent (IDParent, Ordine, Nome),
    KEY Tipo (Tipo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- A message shown in a virtual folder.
CREATE TABLE MsgVirtualFolders (
    ID_AUTO    INT NOT NULL AUTO_INCREMENT,
    IDMsg      INT NOT NULL DEFAULT 0,
    IDCartella INT NOT NULL DEFAULT 0,
    PRIMARY KEY (ID_AUTO),
    KEY IDMsg (IDMsg),
    KEY IDCartella (IDCartella)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- ---------------------------------------------------------------------------------------------
-- Accounts. Interno: blank external, 'S' internal e-mail account (address "...@orvanto"),
-- 'I' send-only account redirected onto IDAccountMaster (its address and number stay empty).
-- ---------------------------------------------------------------------------------------------

-- E-mail accounts. IDs from LastID_IndEMail.
CREATE TABLE IndirizziEMail (
    ID                 INT NOT NULL,
    IDCartella         INT NOT NULL DEFAULT 0,
    NomeMittente       VARCHAR(200) NOT NULL DEFAULT '',
    Indirizzo          VARCHAR(200) NOT NULL DEFAULT '',
    ReplyToNome        VARCHAR(200) NOT NULL DEFAULT '',
    ReplyToIndirizzo   VARCHAR(200) NOT NULL DEFAULT '',
    Organization       VARCHAR(200) NOT NULL DEFAULT '',
    SMTPHost           VARCHAR(200) NOT NULL DEFAULT '',
    SMTPUsername       VARCHAR(200) NOT NULL DEFAULT '',
    SMTPPassword       VARCHAR(200) NOT NULL DEFAULT '',
    -- below 1: 465 with SSL, else 25
    SMTPPort           INT NOT NULL DEFAULT 0,
    SMTPUseSSL         CHAR(1) NOT NULL DEFAULT ' ',
    POPHost            VARCHAR(200) NOT NULL DEFAULT '',
    POPUsername        VARCHAR(200) NOT NULL DEFAULT '',
    POPPassword        VARCHAR(200) NOT NULL DEFAULT '',
    -- below 1: 995 with SSL, else 110
    POPPort            INT NOT NULL DEFAULT 0,
    POPUseSSL          CHAR(1) NOT NULL DEFAULT ' ',
    Interno            CHAR(1) NOT NULL DEFAULT ' ',
    DaysServerStoreMsg INT NOT NULL DEFAULT 0,
    ConfermaLettura    CHAR(1) NOT NULL DEFAULT ' ',
    IDAccountMaster    INT NOT NULL DEFAULT 0,
    AutoFetchInterval  INT NOT NULL DEFAULT 0,
    DisableSendFetch   CHAR(1) NOT NULL DEFAULT ' ',
    ExcludeAutoFetch   CHAR(1) NOT NULL DEFAULT ' ',
    Predefinito        CHAR(1) NOT NULL DEFAULT ' ',
    PRIMARY KEY (ID),
    KEY IDCartella (IDCartella),
    KEY Indirizzo (Indirizzo),
    KEY IDAccountMaster (IDAccountMaster)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Fax lines. IDs from LastID_IndFax.
CREATE TABLE IndirizziFax (
    ID                  INT NOT NULL,
    IDCartella          INT NOT NULL DEFAULT 0,
    Organization        VARCHAR(200) NOT NULL DEFAULT '',
    Fax                 VARCHAR(30) NOT NULL DEFAULT '',
    -- number shown as sender by a redirected ('I') line
    AlterFax            VARCHAR(30) NOT NULL DEFAULT '',
    Telefono            VARCHAR(30) NOT NULL DEFAULT '',
    RapportoInvioFax    CHAR(1) NOT NULL DEFAULT ' ',
    StampaFaxInviato    CHAR(1) NOT NULL DEFAULT ' ',
    StampaFaxRicevuto   CHAR(1) NOT NULL DEFAULT ' ',
    -- computer whose print spooler prints the received faxes
    ComputerSpoolerRecv VARCHAR(30) NOT NULL DEFAULT '',
    -- printer parameters as "key=value" lines
    ParamsStampanteRecv TEXT NOT NULL DEFAULT '',
    Interno             CHAR(1) NOT NULL DEFAULT ' ',
    IDAccountMaster     INT NOT NULL DEFAULT 0,
    Predefinito         CHAR(1) NOT NULL DEFAULT ' ',
    PRIMARY KEY (ID),
    KEY IDCartella (IDCartella),
    KEY Fax (Fax),
    KEY IDAccountMaster (IDAccountMaster)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- SMS lines (one GSM modem or phone each). IDs from LastID_IndSMS.
CREATE TABLE IndirizziSMS (
    ID              INT NOT NULL,
    IDCartella      INT NOT NULL DEFAULT 0,
    Organization    VARCHAR(200) NOT NULL DEFAULT '',
    SMS             VARCHAR(30) NOT NULL DEFAULT '',
    ModemName       VARCHAR(30) NOT NULL DEFAULT '',
    Interno         CHAR(1) NOT NULL DEFAULT ' ',
    IDAccountMaster INT NOT NULL DEFAULT 0,
    Predefinito     CHAR(1) NOT NULL DEFAULT ' ',
    PRIMARY KEY (ID),
    KEY IDCartella (IDCartella),
    KEY SMS (SMS),
    KEY ModemName (ModemName),
    KEY IDAccountMaster (IDAccountMaster)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- E-mail templates of an account (IDAccount 0 = global templates).
-- Tipo: 'N' new message, 'R' reply, 'I' forward. TipoConcatSubject: '0'..'3'.
CREATE TABLE EMailTemplates (
    ID_AUTO           INT NOT NULL AUTO_INCREMENT,
    IDAccount         INT NOT NULL DEFAULT 0,
    Tipo              CHAR(1) NOT NULL DEFAULT ' ',
    Predefinito       CHAR(1) NOT NULL DEFAULT ' ',
    Nome              VARCHAR(50) NOT NULL DEFAULT '',
    TipoConcatSubject CHAR(1) NOT NULL DEFAULT '0',
    -- a whole MIME message
    Template          LONGTEXT NOT NULL DEFAULT '',
    PRIMARY KEY (ID_AUTO),
    KEY IDAccount (IDAccount, Tipo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Mail already fetched from a POP3 account; written by the messaging server, deleted with the
-- account by the clients.
CREATE TABLE EMailUID (
    ID_AUTO   INT NOT NULL AUTO_INCREMENT,
    IDAccount INT NOT NULL DEFAULT 0,
    UIDL      VARCHAR(255) NOT NULL DEFAULT '',
    DTCreato  DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    PRIMARY KEY (ID_AUTO),
    KEY IDAccount (IDAccount, UIDL)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- ---------------------------------------------------------------------------------------------
-- Messages and their stored bodies
-- ---------------------------------------------------------------------------------------------

-- One message of any kind. IDs from LastID_Msg.
-- MsgTipo: 'P' e-mail, 'B' e-mail draft, 'F' fax, 'S' SMS, 'U' SMS draft.
-- Faxes and SMS keep the recipient's name in MsgBCc; SMS keep their text in Attachments, the
-- description in MsgSubject and the flash flag as Priority 'S'.
CREATE TABLE Messaggi (
    ID              INT NOT NULL,
    IDCartella      INT NOT NULL DEFAULT 0,
    MsgTipo         CHAR(1) NOT NULL DEFAULT ' ',
    MsgFrom         VARCHAR(255) NOT NULL DEFAULT '',
    -- sender's name found in the address books and its Contatti.ID (0 none)
    MsgFromEx       VARCHAR(255) NOT NULL DEFAULT '',
    IdContattoFrom  INT NOT NULL DEFAULT 0,
    MsgTo           TEXT NOT NULL DEFAULT '',
    MsgCc           TEXT NOT NULL DEFAULT '',
    MsgBCc          TEXT NOT NULL DEFAULT '',
    MsgSubject      TEXT NOT NULL DEFAULT '',
    DTCreato        DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    -- reception or sending
    DTRxTx          DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    -- MsgBlob.ID of the stored text, 0 none; shared by read-only copies
    IDMsgBlob       INT NOT NULL DEFAULT 0,
    -- e-mail: attachment-list text; fax: 272-byte attachment blocks; SMS: the text
    Attachments     LONGBLOB NULL,
    -- received: 'S' unread; outgoing: 'S' still in preparation
    InElaborazione  CHAR(1) NOT NULL DEFAULT ' ',
    ReadOnly        CHAR(1) NOT NULL DEFAULT ' ',
    SplitMsg        CHAR(1) NOT NULL DEFAULT ' ',
    IDAccount       INT NOT NULL DEFAULT 0,
    -- 'R' received, 'S' sent, 'F' failed, blank undefined
    RecvdSent       CHAR(1) NOT NULL DEFAULT ' ',
    -- e-mail 'A' high, 'B' low, blank normal; SMS 'S' flash
    Priority        CHAR(1) NOT NULL DEFAULT ' ',
    MessageID       TEXT NOT NULL DEFAULT '',
    -- read receipt: blank none, 'P' prepared, 'I' sent, 'C' requested, 'L' arrived,
    -- 'R' the message is itself a receipt
    ConfermaLettura CHAR(1) NOT NULL DEFAULT ' ',
    EMailMsgTooBig  CHAR(1) NOT NULL DEFAULT ' ',
    -- Fax.ID of the document and of the cover
    IDFax           INT NOT NULL DEFAULT 0,
    IDFaxCover      INT NOT NULL DEFAULT 0,
    -- server job; on a read receipt the ID of the confirmed message
    JobID           INT NOT NULL DEFAULT 0,
    JobStatus       CHAR(1) NOT NULL DEFAULT ' ',
    JobTotDials     INT NOT NULL DEFAULT 0,
    -- send-time window
    TipoJobTTS      INT NOT NULL DEFAULT 0,
    JobTTS1         INT NOT NULL DEFAULT 0,
    JobTTS2         INT NOT NULL DEFAULT 0,
    JobTTS3         INT NOT NULL DEFAULT 0,
    JobTTS4         INT NOT NULL DEFAULT 0,
    JobErrMsg       VARCHAR(255) NOT NULL DEFAULT '',
    DurataInvio     VARCHAR(30) NOT NULL DEFAULT '',
    -- folder that receives the sent copy
    IDCartellaSent  INT NOT NULL DEFAULT 0,
    -- link to a Lumaq archive, case and document (18 characters, empty = not linked)
    LumaqIDDB       VARCHAR(50) NOT NULL DEFAULT '',
    LumaqIDPra      VARCHAR(50) NOT NULL DEFAULT '',
    LumaqIDLQ       VARCHAR(18) NOT NULL DEFAULT '',
    PRIMARY KEY (ID),
    -- a folder's list in date order; InnoDB appends the primary key, so it serves
    -- (IDCartella, DTRxTx, ID) and the list's tie-break on ID too
    KEY IDCartella (IDCartella, DTRxTx),
    -- a folder's count of unread (or in an outbox: still in preparation) messages
    KEY IDCartellaInElaborazione (IDCartella, InElaborazione),
    -- a folder's count for a user limited to some of its accounts: a range per account, read
    -- from the key alone
    KEY IDCartellaAccount (IDCartella, MsgTipo, IDAccount, DTRxTx),
    KEY DTRxTx (DTRxTx),
    KEY IDMsgBlob (IDMsgBlob),
    KEY IDFax (IDFax),
    KEY IDFaxCover (IDFaxCover),
    KEY IDAccount (IDAccount, MsgTipo),
    KEY MsgFrom (MsgTipo, MsgFrom),
    KEY IdContattoFrom (IdContattoFrom),
    KEY JobID (JobID),
    KEY LumaqIDLQ (LumaqIDLQ),
    -- the sent e-mail a read notification confirms, found by its Message-ID
    KEY MessageID (MessageID(100))
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- The stored MIME text of an e-mail, written through the messaging server. IDs from
-- LastID_MsgBlob. MsgRawBody is the text without attachment parts, empty when there are none.
CREATE TABLE MsgBlob (
    ID         INT NOT NULL,
    Msg        LONGBLOB NULL,
    MsgRawBody LONGBLOB NULL,
    PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- A stored fax document. IDs from LastID_Fax.
-- RotateTIFFInfo: one character per page, blank none, '1' 90, '2' 180, '3' 270 degrees.
CREATE TABLE Fax (
    ID             INT NOT NULL,
    FaxPS          LONGBLOB NULL,
    FaxPDF         LONGBLOB NULL,
    FaxTIFF        LONGBLOB NULL,
    RotateTIFFInfo TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- ---------------------------------------------------------------------------------------------
-- Fax printing
-- ---------------------------------------------------------------------------------------------

-- Fax print jobs, written by the messaging server and the clients, printed by the spooler of the
-- terminal's computer. IDs from LastID_CodaFax.
-- Stato: 'S' sent, 'R' received, 'F' failed, blank not ready. Tipo: 'F' whole fax, 'N' without
-- cover, 'C' cover only, 'R' report.
CREATE TABLE CodaFax (
    ID              INT NOT NULL,
    IDMsg           INT NOT NULL DEFAULT 0,
    DTCreato        DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
    Stato           CHAR(1) NOT NULL DEFAULT ' ',
    Stampato        CHAR(1) NOT NULL DEFAULT ' ',
    CodTerminale    VARCHAR(8) NOT NULL DEFAULT '',
    ParamsStampante TEXT NOT NULL DEFAULT '',
    Tipo            CHAR(1) NOT NULL DEFAULT ' ',
    NumPages        INT NOT NULL DEFAULT 0,
    DurataInvio     VARCHAR(30) NOT NULL DEFAULT '',
    JobErrMsg       VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (ID),
    KEY IDMsg (IDMsg),
    KEY Stampato (Stampato, DTCreato),
    KEY DTCreato (DTCreato)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- The computer whose spooler prints for a terminal (8-character upper-case code).
CREATE TABLE CodTermSpooler (
    ID_AUTO         INT NOT NULL AUTO_INCREMENT,
    CodTerminale    VARCHAR(8) NOT NULL DEFAULT '',
    ComputerSpooler VARCHAR(50) NOT NULL DEFAULT '',
    PRIMARY KEY (ID_AUTO),
    KEY CodTerminale (CodTerminale),
    KEY ComputerSpooler (ComputerSpooler)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Cover-page layouts. IDs from LastID_Covers.
CREATE TABLE Covers (
    ID   INT NOT NULL,
    Nome VARCHAR(50) NOT NULL DEFAULT '',
    PRIMARY KEY (ID),
    KEY Nome (Nome)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Elements of a cover page; within a page, insertion order (ID_AUTO) is drawing order. The
-- clustered key (IDCover, IndPage, ID_AUTO) makes "WHERE IDCover = n ORDER BY IndPage" return a
-- page's elements in that order; readers should still add ID_AUTO to the ORDER BY.
-- Tipo: 'T' text, 'R' rectangle, 'O' horizontal line, 'V' vertical line, 'G' picture,
-- 'F' signature. Positions and sizes in tenths of a millimetre. FontStyle bits: 1 bold,
-- 2 italic, 4 underline, 8 strike-out. Align: 'L', 'C', 'R', 'S'.
CREATE TABLE CoverDati (
    ID_AUTO   INT NOT NULL AUTO_INCREMENT,
    IDCover   INT NOT NULL DEFAULT 0,
    IndPage   INT NOT NULL DEFAULT 0,
    Tipo      CHAR(1) NOT NULL DEFAULT ' ',
    `Top`     INT NOT NULL DEFAULT 0,
    `Left`    INT NOT NULL DEFAULT 0,
    Height    INT NOT NULL DEFAULT 0,
    Width     INT NOT NULL DEFAULT 0,
    FontName  VARCHAR(64) NOT NULL DEFAULT '',
    FontSize  INT NOT NULL DEFAULT 0,
    FontStyle INT NOT NULL DEFAULT 0,
    RColor    INT NOT NULL DEFAULT 0,
    GColor    INT NOT NULL DEFAULT 0,
    BColor    INT NOT NULL DEFAULT 0,
    Align     CHAR(1) NOT NULL DEFAULT ' ',
    WordWrap  CHAR(1) NOT NULL DEFAULT ' ',
    -- text with variables, or picture bytes (BMP)
    Valore    LONGBLOB NULL,
    PRIMARY KEY (IDCover, IndPage, ID_AUTO),
    UNIQUE KEY ID_AUTO (ID_AUTO)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- ---------------------------------------------------------------------------------------------
-- Routing rules and automatic replies
-- ---------------------------------------------------------------------------------------------

-- Routing rules of an account (IDAccount > 0) or of a folder (IDCartellaOrig > 0).
CREATE TABLE Instradamenti (
    ID_AUTO         INT NOT NULL AUTO_INCREMENT,
    TipoAccount     CHAR(1) NOT NULL DEFAULT ' ',
    IDAccount       INT NOT NULL DEFAULT 0,
    IDCartellaOrig  INT NOT NULL DEFAULT 0,
    MsgFrom         VARCHAR(100) NOT NULL DEFAULT '',
    MsgSubject      VARCHAR(100) NOT NULL DEFAULT '',
    -- destination folder
    IDCartella      INT NOT NULL DEFAULT 0,
    Copia           CHAR(1) NOT NULL DEFAULT ' ',
    Stampa          CHAR(1) NOT NULL DEFAULT ' ',
    ComputerSpooler VARCHAR(50) NOT NULL DEFAULT '',
    ParamsStampante TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (ID_AUTO),
    KEY Account (TipoAccount, IDAccount, IDCartellaOrig),
    KEY IDCartellaOrig (IDCartellaOrig),
    KEY IDCartella (IDCartella)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Automatic replies and forwards of an account, carried out by the messaging server.
-- TipoRisposta: 'R' reply, 'I' forward.
CREATE TABLE AutoResponses (
    ID_AUTO            INT NOT NULL AUTO_INCREMENT,
    TipoAccount        CHAR(1) NOT NULL DEFAULT ' ',
    IDAccount          INT NOT NULL DEFAULT 0,
    Enabled            CHAR(1) NOT NULL DEFAULT ' ',
    TipoRisposta       CHAR(1) NOT NULL DEFAULT ' ',
    -- conditions; several senders may be separated by ";"
    MsgFrom            TEXT NOT NULL DEFAULT '',
    MsgSubject         VARCHAR(100) NOT NULL DEFAULT '',
    OggettoRisposta    VARCHAR(255) NOT NULL DEFAULT '',
    TestoRisposta      TEXT NOT NULL DEFAULT '',
    -- recipients separated by ";"
    InoltraTo          TEXT NOT NULL DEFAULT '',
    SplitMsg           CHAR(1) NOT NULL DEFAULT ' ',
    ForwarderInSubject CHAR(1) NOT NULL DEFAULT ' ',
    -- 0 = the account's sent folder
    IDCartellaSent     INT NOT NULL DEFAULT 0,
    -- e-mail account that forwards a fax or SMS by e-mail, 0 none
    IDAccountEMailSend INT NOT NULL DEFAULT 0,
    NoResent           CHAR(1) NOT NULL DEFAULT ' ',
    NoSenderOrig       CHAR(1) NOT NULL DEFAULT ' ',
    PRIMARY KEY (ID_AUTO),
    KEY Account (TipoAccount, IDAccount),
    KEY IDCartellaSent (IDCartellaSent),
    KEY IDAccountEMailSend (IDAccountEMailSend)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Customer-specific supplier list; the ID is filled by the database.
CREATE TABLE SaldoriaFornitori (
    ID   INT NOT NULL AUTO_INCREMENT,
    Nome VARCHAR(50) NOT NULL DEFAULT '',
    PRIMARY KEY (ID),
    KEY Nome (Nome)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- ---------------------------------------------------------------------------------------------
-- Address books
-- ---------------------------------------------------------------------------------------------

-- Address books. IDs from LastID_Rubriche.
CREATE TABLE Rubriche (
    ID   INT NOT NULL,
    Nome VARCHAR(100) NOT NULL DEFAULT '',
    PRIMARY KEY (ID),
    KEY Nome (Nome)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- A book with rows here is visible only to the users listed.
CREATE TABLE PermessiRubriche (
    ID_AUTO   INT NOT NULL AUTO_INCREMENT,
    IDUtente  INT NOT NULL DEFAULT 0,
    IDRubrica INT NOT NULL DEFAULT 0,
    PRIMARY KEY (ID_AUTO),
    KEY IDRubrica (IDRubrica, IDUtente),
    KEY IDUtente (IDUtente)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Groups of contacts inside a book. IDs from LastID_Gruppi.
CREATE TABLE Gruppi (
    ID        INT NOT NULL,
    IDRubrica INT NOT NULL DEFAULT 0,
    Nome      VARCHAR(100) NOT NULL DEFAULT '',
    PRIMARY KEY (ID),
    KEY IDRubrica (IDRubrica, Nome)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Distribution lists of a book. IDs from LastID_Liste.
CREATE TABLE ListeDistr (
    ID        INT NOT NULL,
    IDRubrica INT NOT NULL DEFAULT 0,
    Nome      VARCHAR(100) NOT NULL DEFAULT '',
    PRIMARY KEY (ID),
    KEY IDRubrica (IDRubrica, Nome)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Members of a distribution list: TipoEle 'C' a contact, 'G' a whole group.
CREATE TABLE ListeDistrEle (
    ID_AUTO INT NOT NULL AUTO_INCREMENT,
    IDLista INT NOT NULL DEFAULT 0,
    TipoEle CHAR(1) NOT NULL DEFAULT ' ',
    IDEle   INT NOT NULL DEFAULT 0,
    PRIMARY KEY (ID_AUTO),
    KEY IDLista (IDLista, TipoEle, IDEle),
    KEY IDEle (TipoEle, IDEle)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Contacts: TipoContatto blank a person, 'X' a company. IDs from LastID_Contatti.
-- The texts are wider than the contact editor's fields because imports (vCard, CSV, LDIF, other
-- address books) store what they read.
CREATE TABLE Contatti (
    ID             INT NOT NULL,
    IDRubrica      INT NOT NULL DEFAULT 0,
    -- 0 = the book's root
    IDGruppo       INT NOT NULL DEFAULT 0,
    TipoContatto   CHAR(1) NOT NULL DEFAULT ' ',
    Prefisso       VARCHAR(50) NOT NULL DEFAULT '',
    Titolo         VARCHAR(50) NOT NULL DEFAULT '',
    -- surname of a person, name of a company
    RagSoc         VARCHAR(200) NOT NULL DEFAULT '',
    PrimoNome      VARCHAR(100) NOT NULL DEFAULT '',
    SecondoNome    VARCHAR(100) NOT NULL DEFAULT '',
    Iniziali       VARCHAR(20) NOT NULL DEFAULT '',
    Suffisso       VARCHAR(50) NOT NULL DEFAULT '',
    Alias          VARCHAR(255) NOT NULL DEFAULT '',
    MostraComeTipo INT NOT NULL DEFAULT 0,
    -- display name
    Nome           VARCHAR(200) NOT NULL DEFAULT '',
    Note           TEXT NOT NULL DEFAULT '',
    Coniuge        VARCHAR(100) NOT NULL DEFAULT '',
    Figli          TEXT NOT NULL DEFAULT '',
    -- 'M', 'F', 'N' or blank
    Sesso          CHAR(1) NOT NULL DEFAULT ' ',
    -- "yyyy-mm-dd", empty when not given
    Compleanno     VARCHAR(10) NOT NULL DEFAULT '',
    Anniversario   VARCHAR(10) NOT NULL DEFAULT '',
    Via            VARCHAR(200) NOT NULL DEFAULT '',
    CAP            VARCHAR(20) NOT NULL DEFAULT '',
    Localita       VARCHAR(100) NOT NULL DEFAULT '',
    Provincia      VARCHAR(50) NOT NULL DEFAULT '',
    Nazione        VARCHAR(100) NOT NULL DEFAULT '',
    ViaSoc         VARCHAR(200) NOT NULL DEFAULT '',
    CAPSoc         VARCHAR(20) NOT NULL DEFAULT '',
    LocalitaSoc    VARCHAR(100) NOT NULL DEFAULT '',
    ProvinciaSoc   VARCHAR(50) NOT NULL DEFAULT '',
    NazioneSoc     VARCHAR(100) NOT NULL DEFAULT '',
    UsaEmailDitta  CHAR(1) NOT NULL DEFAULT ' ',
    PrefissoSoc    VARCHAR(50) NOT NULL DEFAULT '',
    -- Contatti.ID of the company, 0 none
    IDSocieta      INT NOT NULL DEFAULT 0,
    NomeSocieta    VARCHAR(200) NOT NULL DEFAULT '',
    Dipartimento   VARCHAR(100) NOT NULL DEFAULT '',
    Ufficio        VARCHAR(100) NOT NULL DEFAULT '',
    Posizione      VARCHAR(100) NOT NULL DEFAULT '',
    Professione    VARCHAR(100) NOT NULL DEFAULT '',
    -- ID of the first contact stored by the import that created this one
    IDImportazione INT NOT NULL DEFAULT 0,
    PRIMARY KEY (ID),
    KEY IDRubrica (IDRubrica, IDGruppo),
    KEY IDGruppo (IDGruppo),
    KEY IDSocieta (IDSocieta),
    KEY Nome (Nome),
    KEY IDImportazione (IDImportazione)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Delivery addresses of a contact. TipoContatto: blank the contact's own, 'X' its company side.
-- Tipo: 0 office, 1 fax, 2 mobile/SMS, 3 home, 4 pager, 5 e-mail, 6 web.
-- Predefinito: '1' default, '2' automatic, '3' neither.
CREATE TABLE Recapiti (
    ID_AUTO      INT NOT NULL AUTO_INCREMENT,
    IDContatto   INT NOT NULL DEFAULT 0,
    TipoContatto CHAR(1) NOT NULL DEFAULT ' ',
    Tipo         INT NOT NULL DEFAULT 0,
    Recapito     VARCHAR(255) NOT NULL DEFAULT '',
    Predefinito  CHAR(1) NOT NULL DEFAULT '3',
    Note         VARCHAR(100) NOT NULL DEFAULT '',
    PRIMARY KEY (ID_AUTO),
    KEY IDContatto (IDContatto, Tipo, Predefinito),
    KEY Recapito (Tipo, Recapito)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- Addresses a user has sent e-mail to (address completion), newest last.
CREATE TABLE EMailSentAddresses (
    ID_AUTO   INT NOT NULL AUTO_INCREMENT,
    IDUtente  INT NOT NULL DEFAULT 0,
    Indirizzo VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (ID_AUTO),
    KEY IDUtente (IDUtente, Indirizzo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;

-- ---------------------------------------------------------------------------------------------
-- Initial content
-- ---------------------------------------------------------------------------------------------

INSERT INTO Sistema (LastID_Cartelle, LastID_CodaFax, LastID_Contatti, LastID_Covers, LastID_Fax,
                     LastID_Gruppi, LastID_IndEMail, LastID_IndFax, LastID_IndSMS, LastID_Liste,
                     LastID_Msg, LastID_MsgBlob, LastID_PermessiCartelle, LastID_Rubriche,
                     LastID_Utenti, VersioneDBServer, VersioneDBClient, VersioneDBSpooler)
VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '1.8.3', '1.8.3', '1.8.3');

-- The administrator: always ID 0, never deleted. An empty password is stored as the empty text.
INSERT INTO Utenti (ID, Nome, Password) VALUES (0, 'Amministratore', '');

SET SESSION sql_mode = @orv_saved_sql_mode;
