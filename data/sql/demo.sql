-- Demo data of a company database; load after company.sql and import.sql:
--   psql -v ON_ERROR_STOP=1 -d tav1 -f company.sql -f import.sql -f demo.sql
-- and register the company in the directory database with demo-directory.sql.
--
-- Sign in with:
--   company "DEMO"        user "ana"  password "ana123"   (the company stores SHA-256 digests)
--   company "DEMO PLAIN"  user "dan"  password "dan123"   (the company stores plain passwords)
-- Both directory rows point at this one database. The application "Vantrel" is enabled for
-- both users; the register holds 5000 serial numbers.

INSERT INTO emitent (emitent, emitent_corect, este_emitent, este_operator, operator_parola,
                     eu_punct_lucru, functie, data_ins)
VALUES ('ana', 'Ana Ionescu', true, true,
        encode(sha256(convert_to('ana123', 'UTF8')), 'hex'), 'Sediu', 'Gestionar', current_date),
       ('dan', 'Dan Popa', true, true, 'dan123', 'Depozit', 'Operator', current_date);

INSERT INTO aplicatie_mob (aplicatie_mob, activ, obs)
VALUES ('Vantrel', true, 'Registrul numerelor de serie');

INSERT INTO aplicatie_mob_emitent (aplicatie_mob, emitent, rol)
VALUES ('Vantrel', 'ana', 'admin'),
       ('Vantrel', 'dan', 'operator');

INSERT INTO eu (cod_cci, eu, data_incep_activitate, tara, localit, adresa, metoda_stoc,
                tip_contabilitate, data_denominare, norma, jas_ip, eu_cui)
VALUES ('RO10000008', 'Demo SRL', date '2010-03-01', 'RO', 'Brasov', 'Str. Lunga 10', 'FIFO',
        'partida dubla', date '2005-07-01', 8, '127.0.0.1:8080', '10000008');

INSERT INTO serial_no (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, obs,
                       data_doc_e, tip_doc_e, nr_doc_e, scv_e, nr_luni_garantie,
                       data_incep_gar_furn, data_incep_gar_client, data_expirare, lot)
SELECT 'SN' || lpad(i::text, 7, '0'),
       'ART-' || lpad((i % 40 + 1)::text, 3, '0'),
       date '2024-01-02' + (i / 20),
       'NIR',
       'NIR' || (1000 + i / 20),
       'ana',
       CASE WHEN i % 97 = 0 THEN 'Verificat la receptie' END,
       CASE WHEN i % 3 = 0 THEN date '2024-01-10' + (i / 15) END,
       CASE WHEN i % 3 = 0 THEN 'FACT' END,
       CASE WHEN i % 3 = 0 THEN 'F' || (5000 + i / 15) END,
       CASE WHEN i % 3 = 0 THEN 'dan' END,
       CASE WHEN i % 2 = 0 THEN 24 ELSE 12 END,
       date '2024-01-02' + (i / 20),
       CASE WHEN i % 3 = 0 THEN date '2024-01-10' + (i / 15) END,
       CASE WHEN i % 3 = 0 THEN date '2024-01-10' + (i / 15)
                                 + make_interval(months => CASE WHEN i % 2 = 0 THEN 24 ELSE 12 END) END,
       'L' || (2024000 + i / 100)
FROM generate_series(1, 5000) AS g(i);
