-- The shared custom-block database: the CustomBlocks table and the account
-- the program logs in with, which may only read, add and change rows of that
-- one table. Run it as an administrator inside the database that is to hold
-- the table, after choosing the account's password (it is not kept here):
--
--   mariadb -u root -p voxmire_blocks \
--     -e "SET @voxmire_password = 'the password'; SOURCE custom_blocks.sql;"
--
-- @voxmire_user (default 'voxmire') and @voxmire_host (default '%') name the
-- account. Running the script again keeps the table and its rows and sets the
-- password anew. The program takes the account from DatabaseUser and the
-- password from DatabasePassword in voxmire.settings or from the environment
-- variable VOXMIRE_DB_PASSWORD.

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

SET @voxmire_user = COALESCE(@voxmire_user, 'voxmire');
SET @voxmire_host = COALESCE(@voxmire_host, '%');
SET @voxmire_account = CONCAT(QUOTE(@voxmire_user), '@', QUOTE(@voxmire_host));

-- Without a password the statement text is NULL and PREPARE fails, which
-- stops the script before any account exists.
SET @create_account = IF(COALESCE(@voxmire_password, '') = '', NULL,
    CONCAT('CREATE OR REPLACE USER ', @voxmire_account, ' IDENTIFIED BY ', QUOTE(@voxmire_password)));
PREPARE create_account FROM @create_account;
EXECUTE create_account;
DEALLOCATE PREPARE create_account;
SET @create_account = NULL;

SET @grant_table = CONCAT('GRANT SELECT, INSERT, UPDATE ON ',
    '`', REPLACE(DATABASE(), '`', '``'), '`.`CustomBlocks` TO ', @voxmire_account);
PREPARE grant_table FROM @grant_table;
EXECUTE grant_table;
DEALLOCATE PREPARE grant_table;
