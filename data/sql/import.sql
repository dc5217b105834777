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
    IF y < 1 OR mo NOT BETWEEN 1 AND 12 OR d < 1
       OR d > extract(day FROM make_date(y, mo, 1) + interval '1 month - 1 day') THEN
        RETURN NULL;
    END IF;
    RETURN make_date(y, mo, d);
END
$$;

-- pjson: an array with one object per data row of the sheet (the first object is sheet row 2),
-- each with the string members serial_no, cod_art, data_doc and nr_doc. Every object is
-- checked, then the serial number is inserted or, when it exists, its entry document is
-- replaced. Any error names the sheet row and nothing of the call is kept. Returns the number
-- of rows imported.
CREATE OR REPLACE FUNCTION o_import_serial_no_corvane(pemitent text, pjson text) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    v_items jsonb;
    v_item jsonb;
    v_pos bigint;
    v_rand bigint;
    v_key text;
    v_serial text;
    v_data_doc date;
    v_count integer := 0;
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

    FOR v_item, v_pos IN SELECT e, o FROM jsonb_array_elements(v_items) WITH ORDINALITY AS t(e, o)
    LOOP
        v_rand := v_pos + 1;
        IF jsonb_typeof(v_item) <> 'object' THEN
            RAISE EXCEPTION 'Randul %: se astepta un obiect', v_rand;
        END IF;
        FOREACH v_key IN ARRAY ARRAY['serial_no', 'cod_art', 'data_doc', 'nr_doc'] LOOP
            IF jsonb_typeof(v_item -> v_key) IS DISTINCT FROM 'string' THEN
                RAISE EXCEPTION 'Randul %: lipseste textul pentru %', v_rand, v_key;
            END IF;
        END LOOP;

        v_serial := btrim(v_item ->> 'serial_no');
        IF v_serial = '' THEN
            RAISE EXCEPTION 'Randul %: serial_no lipseste', v_rand;
        END IF;
        v_data_doc := NULL;
        IF btrim(v_item ->> 'data_doc') <> '' THEN
            v_data_doc := o_import_data_doc(v_item ->> 'data_doc');
            IF v_data_doc IS NULL THEN
                RAISE EXCEPTION 'Randul %: data_doc invalida ''%''', v_rand, v_item ->> 'data_doc';
            END IF;
        END IF;

        INSERT INTO serial_no AS s (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, obs)
        VALUES (v_serial, nullif(btrim(v_item ->> 'cod_art'), ''), v_data_doc, 'IMPORT',
                nullif(btrim(v_item ->> 'nr_doc'), ''), pemitent, 'Import Corvane')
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
