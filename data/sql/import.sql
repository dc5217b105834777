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

-- One object of the array, the sheet row prand: raises the error that names the row when the
-- object is not one this import takes; returns its document date (NULL when there is none).
CREATE OR REPLACE FUNCTION o_import_check_row(pitem jsonb, prand bigint) RETURNS date
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    v_key text;
    v_data_doc date;
BEGIN
    IF jsonb_typeof(pitem) <> 'object' THEN
        RAISE EXCEPTION 'Randul %: se astepta un obiect', prand;
    END IF;
    FOREACH v_key IN ARRAY ARRAY['serial_no', 'cod_art', 'data_doc', 'nr_doc'] LOOP
        IF jsonb_typeof(pitem -> v_key) IS DISTINCT FROM 'string' THEN
            RAISE EXCEPTION 'Randul %: lipseste textul pentru %', prand, v_key;
        END IF;
    END LOOP;
    IF btrim(pitem ->> 'serial_no') = '' THEN
        RAISE EXCEPTION 'Randul %: serial_no lipseste', prand;
    END IF;
    IF btrim(pitem ->> 'data_doc') <> '' THEN
        v_data_doc := o_import_data_doc(pitem ->> 'data_doc');
        IF v_data_doc IS NULL THEN
            RAISE EXCEPTION 'Randul %: data_doc invalida ''%''', prand, pitem ->> 'data_doc';
        END IF;
    END IF;
    RETURN v_data_doc;
END
$$;

-- pjson: an array with one object per data row of the sheet (the first object is sheet row 2),
-- each with the string members serial_no, cod_art, data_doc and nr_doc. Every object is
-- checked, then the serial number is inserted or, when it exists, its entry document is
-- replaced (a serial number given twice takes its later row). Any error names the sheet row
-- and nothing of the call is kept. Returns the number of rows imported.
--
-- One statement checks and writes all rows. When a row is wrong it writes nothing, and that
-- row is checked again alone, which raises the error that names it. When the table refuses a
-- value (one too long for its column...), the rows are written again one by one so that the
-- error names the row.
CREATE OR REPLACE FUNCTION o_import_serial_no_corvane(pemitent text, pjson text) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    v_items jsonb;
    v_item jsonb;
    v_pos bigint;
    v_rand bigint;
    v_data_doc date;
    v_count integer := 0;
    v_first_wrong bigint;
    v_written boolean := false;
BEGIN
    IF pjson IS NULL THEN
        RAISE EXCEPTION 'Lipseste lista de importat';
    END IF;
    BEGIN
        v_items := pjson::jsonb;
    EXCEPTION WHEN others THEN
        RAISE EXCEPTION 'JSON invalid: %', SQLERRM;
    END;
    IF jsonb_typeof(v_items) <> 'array' THEN
        RAISE EXCEPTION 'JSON invalid: se astepta o lista de obiecte';
    END IF;

    BEGIN
        WITH parsed AS MATERIALIZED (
            SELECT t.o, t.e, btrim(t.e ->> 'serial_no') AS serial,
                   btrim(t.e ->> 'data_doc') AS data_text,
                   CASE WHEN btrim(t.e ->> 'data_doc') <> ''
                        THEN o_import_data_doc(t.e ->> 'data_doc') END AS data_doc
            FROM jsonb_array_elements(v_items) WITH ORDINALITY AS t(e, o)
        ), checked AS MATERIALIZED (
            SELECT p.*,
                   coalesce(jsonb_typeof(p.e) = 'object'
                            AND jsonb_typeof(p.e -> 'serial_no') = 'string'
                            AND jsonb_typeof(p.e -> 'cod_art') = 'string'
                            AND jsonb_typeof(p.e -> 'data_doc') = 'string'
                            AND jsonb_typeof(p.e -> 'nr_doc') = 'string'
                            AND p.serial <> ''
                            AND (p.data_text = '' OR p.data_doc IS NOT NULL), false) AS ok
            FROM parsed p
        ), written AS (
            INSERT INTO serial_no AS s (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i,
                                        scv_i, obs)
            SELECT DISTINCT ON (c.serial) c.serial, nullif(btrim(c.e ->> 'cod_art'), ''),
                   c.data_doc, 'IMPORT', nullif(btrim(c.e ->> 'nr_doc'), ''), pemitent,
                   'Import Corvane'
            FROM checked c
            WHERE NOT EXISTS (SELECT FROM checked w WHERE NOT w.ok)
            ORDER BY c.serial, c.o DESC
            ON CONFLICT (serial_no) DO UPDATE
                SET articol = EXCLUDED.articol,
                    data_doc_i = EXCLUDED.data_doc_i,
                    tip_doc_i = EXCLUDED.tip_doc_i,
                    nr_doc_i = EXCLUDED.nr_doc_i,
                    scv_i = EXCLUDED.scv_i,
                    obs = EXCLUDED.obs
        )
        SELECT min(o) FILTER (WHERE NOT ok), count(*) INTO v_first_wrong, v_count FROM checked;
        v_written := v_first_wrong IS NULL;
    EXCEPTION WHEN others THEN
        v_first_wrong := NULL;
    END;
    IF v_written THEN
        RETURN v_count;
    END IF;
    IF v_first_wrong IS NOT NULL THEN
        PERFORM o_import_check_row(v_items -> (v_first_wrong - 1)::integer, v_first_wrong + 1);
    END IF;

    v_count := 0;
    FOR v_item, v_pos IN SELECT e, o FROM jsonb_array_elements(v_items) WITH ORDINALITY AS t(e, o)
    LOOP
        v_rand := v_pos + 1;
        v_data_doc := o_import_check_row(v_item, v_rand);
        INSERT INTO serial_no AS s (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, obs)
        VALUES (btrim(v_item ->> 'serial_no'), nullif(btrim(v_item ->> 'cod_art'), ''),
                v_data_doc, 'IMPORT', nullif(btrim(v_item ->> 'nr_doc'), ''), pemitent,
                'Import Corvane')
        ON CONFLICT (serial_no) DO UPDATE
            SET articol = EXCLUDED.articol,
                data_doc_i = EXCLUDED.data_doc_i,
                tip_doc_i = EXCLUDED.tip_doc_i,
                nr_doc_i = EXCLUDED.nr_doc_i,
                scv_i = EXCLUDED.scv_i,
                obs = EXCLUDED.obs;
        v_count := v_count + 1;
    END LOOP;
    RETURN v_count;
EXCEPTION
    WHEN raise_exception THEN
        RAISE;
    WHEN others THEN
        -- A failure of the insert itself (a value too long for its column...): name the row.
        IF v_rand IS NULL THEN
            RAISE;
        END IF;
        RAISE EXCEPTION 'Randul %: %', v_rand, SQLERRM USING ERRCODE = SQLSTATE;
END
$$;
