-- The shared custom-block database: the CustomBlocks table and the account
-- the program logs in with. Run it as an administrator inside the database
-- that is to hold the table, after choosing the account's password (it is not
-- kept here):
--
--   mariadb --abort-source-on-error -u root -p voxmire_blocks \
--     -e "SET @voxmire_password = 'the password'; SOURCE custom_blocks.sql;"
--
-- Without a password nothing is made and the script stops with an error (the
-- client's exit code says so with --abort-source-on-error or when the script is
-- given on standard input). @voxmire_user (default 'voxmire') and
-- @voxmire_host (default '%') name the account. Running the script again keeps
-- the table and its rows and sets the password anew. The program takes the
-- account from DatabaseUser and the password from DatabasePassword in
-- voxmire.settings or from the environment variable VOXMIRE_DB_PASSWORD.
--
-- What the account can do. Every player has its name and password (they are in
-- the program's settings), so anyone can:
--   - read, add and change any row of CustomBlocks: a row's name, author and
--     picture can be replaced by anyone; the program shows them with control
--     characters removed and pictures of at most 512 x 512 pixels;
--   - change the account's own password (SET PASSWORD needs no privilege), which
--     locks every other player out until the host sets it again.
-- It cannot drop or alter the table, delete rows, or reach other tables.
--
-- What the host should do:
--   - keep a copy of the table (mariadb-dump voxmire_blocks CustomBlocks) and
--     restore it when rows are defaced;
--   - watch for changes, e.g. compare a daily dump with the last one;
--   - when players cannot log in, run this script again with the password
--     the program ships with: it sets the password anew;
--   - on a server installed with the old anonymous accounts and "test"
--     databases (mysql_install_db without --skip-test-db, or not secured with
--     mariadb-secure-installation), every account has rights on databases named
--     test or test_*: remove them (DROP DATABASE test; DELETE FROM mysql.db
--     WHERE Db LIKE 'test%'; FLUSH PRIVILEGES) and never keep the table there.

DELIMITER //
-- One statement: an error anywhere ends it, so no later part runs after a
-- failed one, and the password is checked before anything is made.
BEGIN NOT ATOMIC
    DECLARE account_user VARCHAR(80) DEFAULT COALESCE(@voxmire_user, 'voxmire');
    DECLARE account_host VARCHAR(255) DEFAULT COALESCE(@voxmire_host, '%');
    DECLARE account TEXT DEFAULT CONCAT(QUOTE(account_user), '@', QUOTE(account_host));
    IF COALESCE(@voxmire_password, '') = '' THEN
        SIGNAL SQLSTATE '45000'
            SET MESSAGE_TEXT = 'Set @voxmire_password before running custom_blocks.sql: nothing was made.';
    END IF;
    IF DATABASE() IS NULL THEN
        SIGNAL SQLSTATE '45000'
            SET MESSAGE_TEXT = 'Choose the database that is to hold the table: nothing was made.';
    END IF;

    -- Names and authors are kept as the bytes the block's properties file holds
    -- (not every file is valid UTF-8), so they are binary texts.
    CREATE TABLE IF NOT EXISTS CustomBlocks (
        id      INT NOT NULL PRIMARY KEY,
        name    BLOB NOT NULL,
        author  BLOB NOT NULL,
        type    INT NOT NULL,
        preview MEDIUMBLOB NULL,
        hasPrev INT NOT NULL DEFAULT 0
    );
    EXECUTE IMMEDIATE CONCAT('CREATE OR REPLACE USER ', account, ' IDENTIFIED BY ', QUOTE(@voxmire_password));
    EXECUTE IMMEDIATE CONCAT('GRANT SELECT, INSERT, UPDATE ON `', REPLACE(DATABASE(), '`', '``'),
                             '`.`CustomBlocks` TO ', account);
END//
DELIMITER ;
SET @voxmire_password = NULL;
