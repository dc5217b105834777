-- Registers the demo company of demo.sql in the directory database (after directory.sql):
--   psql -v ON_ERROR_STOP=1 -d tav_mob -v company_host=HOST -v company_port=PORT \
--        -v company_db=DB -f demo-directory.sql
-- company_host defaults to 127.0.0.1, company_port to 5432, company_db to tav1.
\if :{?company_host}
\else
\set company_host 127.0.0.1
\endif
\if :{?company_port}
\else
\set company_port 5432
\endif
\if :{?company_db}
\else
\set company_db tav1
\endif

INSERT INTO m_firma (nume_firma, ip, port, db_name, activ, m_site, pw_hash_type)
VALUES ('DEMO', :'company_host', :'company_port'::integer, :'company_db', true, false, 'HashSHA2'),
       ('DEMO PLAIN', :'company_host', :'company_port'::integer, :'company_db', true, false, NULL)
ON CONFLICT (nume_firma) DO UPDATE
    SET ip = EXCLUDED.ip, port = EXCLUDED.port, db_name = EXCLUDED.db_name,
        activ = EXCLUDED.activ, m_site = EXCLUDED.m_site, pw_hash_type = EXCLUDED.pw_hash_type;
