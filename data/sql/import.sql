-- The import of serial numbers from a Corvane workbook, called by the program as
--   SELECT * FROM o_import_serial_no_corvane(:pemitent, :pjson)
-- Load into a company database after company.sql:
--   psql -v ON_ERROR_STOP=1 -d <company db> -f import.sql

-- A document date as the workstation writes it: day, month and year separated by ".", "/" or
-- "-" (a two-digit year means 19xx from 50 on, 20xx below), or year-month-day; either may be
-- followed by a time of day. NULL when the text is not such a date or the date does not exist.
CREATE OR REPLACE FUNCTION o_import_data_doc(ptext text) RETURNS date
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    time_part constant text :=
        '(?:[ T]+\d{1,2}:\d{2}(?::\d{2}(?:[.,]\d+)?)?\s*(?:[AaPp]\.?[Mm]\.?)?)?';
    m text[];
    y integer;
    mo integer;
    d integer;
BEGIN
    IF length(ptext) = 10 AND substr(ptext, 3, 1) = '.' AND substr(ptext, 6, 1) = '.'
       AND translate(ptext, '0123456789', '') = '..' THEN
        -- dd.mm.yyyy, the usual form, read without a regular expression.
        d := substr(ptext, 1, 2)::integer;
        mo := substr(ptext, 4, 2)::integer;
        y := substr(ptext, 7, 4)::integer;
    ELSE
        m := regexp_match(ptext, '^\s*(\d{1,2})([./-])(\d{1,2})\2(\d{4}|\d{2})' || time_part || '\s*$');
        IF m IS NOT NULL THEN
            d := m[1]::integer;
            mo := m[3]::integer;
            y := m[4]::integer;
            IF length(m[4]) = 2 THEN
                y := y + CASE WHEN y < 50 THEN 2000 ELSE 1900 END;
            END IF;
        ELSE
            m := regexp_match(ptext, '^\s*(\d{4})([./-])(\d{1,2})\2(\d{1,2})' || time_part || '\s*$');
            IF m IS NULL THEN
                RETURN NULL;
            END IF;
            y := m[1]::integer;
            mo := m[3]::integer;
            d := m[4]::integer;
        END IF;
    END IF;
    IF y < 1 OR mo NOT BETWEEN 1 AND 12 OR d < 1
       OR d > (CASE WHEN mo = 2 THEN
                        CASE WHEN (y % 4 = 0 AND y % 100 <> 0) OR y % 400 = 0 THEN 29 ELSE 28 END
                    WHEN mo IN (4, 6, 9, 11) THEN 30
                    ELSE 31 END) THEN
        RETURN NULL;
    END IF;
    RETURN make_date(y, mo, d);
END
$$;

-- True when a serial number is the text a number cell gives once it has 16 or more digits:
-- scientific notation rounded to 15 significant digits ("8,69012345678901E15", "1E15"), whose
-- last digits are lost. That is a digit, the decimal separator, digits, E and an exponent; or
-- a digit, E and an exponent of 15 or more, or a negative one (a number below 0.0001).
CREATE OR REPLACE FUNCTION o_import_serial_in_scientific(pserial text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT strpos(pserial, 'E') > 0
           AND pserial ~ '^-?[0-9]([.,][0-9]+E-?[0-9]+|E(-[0-9]+|1[5-9]|[2-9][0-9]|[1-9][0-9]{2,}))$'
$$;

-- What is wrong with one object of the array, the sheet row prand, as the message that names
-- the row; NULL when the import takes it. A row whose four texts are all blank is taken (the
-- import skips it). Texts too long for the register's columns are not looked at here.
CREATE OR REPLACE FUNCTION o_import_row_fault(pitem jsonb, prand bigint) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    v_key text;
    v_serial text;
BEGIN
    IF jsonb_typeof(pitem) <> 'object' THEN
        RETURN format('Randul %s: se astepta un obiect', prand);
    END IF;
    FOREACH v_key IN ARRAY ARRAY['serial_no', 'cod_art', 'data_doc', 'nr_doc'] LOOP
        IF jsonb_typeof(pitem -> v_key) IS DISTINCT FROM 'string' THEN
            RETURN format('Randul %s: lipseste textul pentru %s', prand, v_key);
        END IF;
    END LOOP;
    v_serial := btrim(pitem ->> 'serial_no');
    IF v_serial = '' THEN
        IF btrim(pitem ->> 'cod_art') = '' AND btrim(pitem ->> 'data_doc') = ''
           AND btrim(pitem ->> 'nr_doc') = '' THEN
            RETURN NULL;
        END IF;
        RETURN format('Randul %s: serial_no lipseste', prand);
    END IF;
    IF o_import_serial_in_scientific(v_serial) THEN
        RETURN format('Randul %s: serial_no ''%s'' este un numar scris in notatie stiintifica, '
                      'din care s-au pierdut cifre; in fisierul excel coloana serial_no trebuie '
                      'sa fie de tip text', prand, v_serial);
    END IF;
    IF btrim(pitem ->> 'data_doc') <> '' AND o_import_data_doc(pitem ->> 'data_doc') IS NULL THEN
        RETURN format('Randul %s: data_doc invalida ''%s''', prand, pitem ->> 'data_doc');
    END IF;
    RETURN NULL;
END
$$;

-- One object of the array, the sheet row prand: raises the error that names the row when the
-- import does not take it; otherwise returns its document date (NULL when there is none).
CREATE OR REPLACE FUNCTION o_import_check_row(pitem jsonb, prand bigint) RETURNS date
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    v_fault constant text := o_import_row_fault(pitem, prand);
BEGIN
    IF v_fault IS NOT NULL THEN
        RAISE EXCEPTION '%', v_fault;
    END IF;
    IF btrim(pitem ->> 'data_doc') = '' THEN
        RETURN NULL;
    END IF;
    RETURN o_import_data_doc(pitem ->> 'data_doc');
END
$$;

-- Finds what made writing the objects of pitems fail: a row the import does not take, a text
-- longer than its column in the register, or a serial number that an earlier row gave already.
-- Raises one error that names every such sheet row, one line a row in sheet order, the first 50
-- of them and then how many more ("... si inca 12"), so that a workbook is mended in one round;
-- returns when it finds none.
CREATE OR REPLACE FUNCTION o_import_find_fault(pitems jsonb) RETURNS void
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_max_serial integer;
    v_max_articol integer;
    v_max_nr_doc integer;
    v_shown constant integer := 50;
    v_count bigint;
    v_message text;
BEGIN
    -- The longest texts the register takes (varchar(n) keeps n + 4 in atttypmod; NULL: any).
    SELECT max(nullif(a.atttypmod, -1) - 4) FILTER (WHERE a.attname = 'serial_no'),
           max(nullif(a.atttypmod, -1) - 4) FILTER (WHERE a.attname = 'articol'),
           max(nullif(a.atttypmod, -1) - 4) FILTER (WHERE a.attname = 'nr_doc_i')
    INTO v_max_serial, v_max_articol, v_max_nr_doc
    FROM pg_attribute a
    WHERE a.attrelid = 'serial_no'::regclass AND a.attnum > 0 AND NOT a.attisdropped;

    -- A row's own fault first, then a text too long, then a serial number given before.
    WITH item AS (
        SELECT t.o + 1 AS rand, t.e,
               btrim(t.e ->> 'serial_no') AS serial, btrim(t.e ->> 'cod_art') AS cod_art,
               btrim(t.e ->> 'nr_doc') AS nr_doc,
               min(t.o) OVER (PARTITION BY btrim(t.e ->> 'serial_no')) + 1 AS first
        FROM jsonb_array_elements(pitems) WITH ORDINALITY AS t(e, o)
    ), fault AS (
        SELECT i.rand,
               coalesce(
                   o_import_row_fault(i.e, i.rand),
                   CASE
                       WHEN length(i.serial) > v_max_serial THEN
                           format('Randul %s: serial_no are %s caractere, registrul primeste '
                                  'cel mult %s', i.rand, length(i.serial), v_max_serial)
                       WHEN length(i.cod_art) > v_max_articol THEN
                           format('Randul %s: cod_art are %s caractere, registrul primeste '
                                  'cel mult %s', i.rand, length(i.cod_art), v_max_articol)
                       WHEN length(i.nr_doc) > v_max_nr_doc THEN
                           format('Randul %s: nr_doc are %s caractere, registrul primeste '
                                  'cel mult %s', i.rand, length(i.nr_doc), v_max_nr_doc)
                   END,
                   CASE
                       WHEN i.serial <> '' AND i.rand > i.first THEN
                           format('Randul %s: serial_no ''%s'' apare si in randul %s', i.rand,
                                  i.serial, i.first)
                   END) AS message
        FROM item i
    ), numbered AS (
        SELECT f.message, row_number() OVER (ORDER BY f.rand) AS n
        FROM fault f
        WHERE f.message IS NOT NULL
    )
    SELECT count(*), string_agg(message, E'\n' ORDER BY n) FILTER (WHERE n <= v_shown)
    INTO v_count, v_message
    FROM numbered;
    IF v_count = 0 THEN
        RETURN;
    END IF;
    IF v_count > v_shown THEN
        v_message := v_message || E'\n... si inca ' || (v_count - v_shown);
    END IF;
    RAISE EXCEPTION '%', v_message;
END
$$;

-- pjson: an array with one object per data row of the sheet (the first object is sheet row 2),
-- each with the string members serial_no, cod_art, data_doc and nr_doc. Rows whose four texts
-- are all blank (spacer rows, formatted empty rows below the data) are skipped. A serial
-- number new to the register is inserted; one already there gets the fields the row carries
-- (articol from cod_art, data_doc_i, nr_doc_i), where a blank text keeps the stored value,
-- and keeps every other field (tip_doc_i, scv_i, obs...). A row the import does not take or a
-- serial number given twice stops the call with an error that names the sheet rows at fault,
-- and nothing of the call is kept; so does a wait of more than 5 seconds for rows that another
-- session holds locked. Returns one row: how many serial numbers were inserted and updated,
-- and how many blank rows were skipped.
--
-- One statement checks and writes all rows, in sheet order; a row at fault is checked again
-- alone inside it, which raises the error that names it. When the statement fails so, with an
-- invalid value (a date that does not exist, a text too long for its column) or on meeting a
-- serial number twice, o_import_find_fault names every row at fault. Every other error is left as the
-- server raised it.
-- (An older version returned an integer: a function's result type cannot be replaced.)
DO $$
BEGIN
    IF to_regprocedure('o_import_serial_no_corvane(text, text)') IS NOT NULL THEN
        DROP FUNCTION o_import_serial_no_corvane(text, text);
    END IF;
END
$$;
CREATE FUNCTION o_import_serial_no_corvane(pemitent text, pjson text, OUT inserted bigint,
                                           OUT updated bigint, OUT skipped bigint)
LANGUAGE plpgsql AS $$
DECLARE
    v_lock_timeout constant text := current_setting('lock_timeout');
    v_items jsonb;
BEGIN
    IF pjson IS NULL THEN
        RAISE EXCEPTION 'Lipseste lista de importat';
    END IF;
    BEGIN
        v_items := pjson::jsonb;
    EXCEPTION WHEN data_exception THEN
        RAISE EXCEPTION 'JSON invalid: %', SQLERRM;
    END;
    IF jsonb_typeof(v_items) <> 'array' THEN
        RAISE EXCEPTION 'JSON invalid: se astepta o lista de obiecte';
    END IF;

    SET LOCAL lock_timeout = '5s';
    BEGIN
        WITH written AS (
            INSERT INTO serial_no AS s (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i,
                                        scv_i, obs)
            SELECT r.serial, nullif(r.cod_art, ''), r.data_doc, 'IMPORT', nullif(r.nr_doc, ''),
                   pemitent, 'Import Corvane'
            FROM (
                SELECT v.serial, v.cod_art, v.nr_doc, v.blank,
                       CASE
                           WHEN NOT v.typed THEN o_import_check_row(v.e, v.o + 1)
                           WHEN v.blank THEN NULL
                           WHEN v.serial = '' OR o_import_serial_in_scientific(v.serial)
                               THEN o_import_check_row(v.e, v.o + 1)
                           -- dd.mm.yyyy is read here (a day the month does not have fails
                           -- the statement), other forms by o_import_data_doc.
                           WHEN length(v.data_text) = 10 AND substr(v.data_text, 3, 1) = '.'
                                AND substr(v.data_text, 6, 1) = '.'
                                AND translate(v.data_text, '0123456789', '') = '..'
                               THEN make_date(substr(v.data_text, 7, 4)::integer,
                                              substr(v.data_text, 4, 2)::integer,
                                              substr(v.data_text, 1, 2)::integer)
                           WHEN btrim(v.data_text) = '' THEN NULL
                           ELSE coalesce(o_import_data_doc(v.data_text),
                                         o_import_check_row(v.e, v.o + 1))
                       END AS data_doc
                FROM (SELECT u.*,
                             coalesce(u.serial = '' AND u.cod_art = '' AND u.nr_doc = ''
                                      AND btrim(u.data_text) = '', false) AS blank
                      FROM (SELECT t.o, t.e,
                                   coalesce(jsonb_typeof(t.e -> 'serial_no') = 'string'
                                            AND jsonb_typeof(t.e -> 'cod_art') = 'string'
                                            AND jsonb_typeof(t.e -> 'data_doc') = 'string'
                                            AND jsonb_typeof(t.e -> 'nr_doc') = 'string',
                                            false) AS typed,
                                   btrim(t.e ->> 'serial_no') AS serial,
                                   btrim(t.e ->> 'cod_art') AS cod_art,
                                   t.e ->> 'data_doc' AS data_text,
                                   btrim(t.e ->> 'nr_doc') AS nr_doc
                            FROM jsonb_array_elements(v_items) WITH ORDINALITY AS t(e, o)
                            -- (each text taken out of the object once)
                            OFFSET 0) u
                     ) v
                -- Every row is checked here, also the blank ones the outer WHERE drops.
                OFFSET 0
            ) r
            WHERE NOT r.blank
            ON CONFLICT (serial_no) DO UPDATE
                SET articol = coalesce(EXCLUDED.articol, s.articol),
                    data_doc_i = coalesce(EXCLUDED.data_doc_i, s.data_doc_i),
                    nr_doc_i = coalesce(EXCLUDED.nr_doc_i, s.nr_doc_i)
            RETURNING s.xmax = 0 AS fresh
        )
        SELECT count(*) FILTER (WHERE fresh), count(*) FILTER (WHERE NOT fresh)
        INTO inserted, updated
        FROM written;
    EXCEPTION
        WHEN data_exception OR cardinality_violation OR raise_exception THEN
            -- An invalid value, ON CONFLICT meeting a serial number twice, or the first row
            -- the import does not take: every row at fault is named.
            PERFORM o_import_find_fault(v_items);
            RAISE;
        WHEN lock_not_available THEN
            RAISE EXCEPTION 'Registrul serial_no are randuri blocate de o alta operatie de mai '
                            'mult de 5 secunde; nu s-a importat nimic, incercati din nou'
                USING ERRCODE = 'lock_not_available';
    END;
    skipped := jsonb_array_length(v_items) - inserted - updated;
    PERFORM set_config('lock_timeout', v_lock_timeout, true);
END
$$;
