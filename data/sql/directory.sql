-- Directory database (tav_mob): where each company's database lives.
-- Load into an empty directory database as its owner or a superuser:
--   psql -v ON_ERROR_STOP=1 -d tav_mob -f directory.sql
-- The program connects as the role "tav"; when that role exists it may read the table.

-- One row per company, matched exactly on nume_firma. ip is the host name or address of the
-- company's server, port its port (null or 0: 5432), db_name its database. pw_hash_type
-- "HashSHA2" means the company stores SHA-256 digests of the passwords. activ and m_site are
-- kept for the other programs of the family; this one does not look at them.
CREATE TABLE m_firma (
    nume_firma                         varchar(200) not null primary key,
    ip                                 text,
    port                               integer,
    db_name                            text,
    activ                              boolean default true,
    m_site                             boolean not null default false,
    pw_hash_type                       varchar(23)
);

DO $$
BEGIN
    IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'tav') THEN
        GRANT SELECT ON m_firma TO tav;
    END IF;
END
$$;
